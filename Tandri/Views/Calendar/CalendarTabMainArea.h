#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/UI/Node.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Calendar/CalendarTabData.h"
#include "Tandri/Views/Calendar/CalendarTabState.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"

#include <functional>
#include <memory>

namespace tandri {

// The main area, taking the remaining height: the full guidance card while
// the couple is not set up, the empty state for an empty range, else the week
// agenda or the day timeline. Swipes and the accessibility actions step the
// date; pulling requests a sync.
platform::ui::Node calendarTabMainArea(const CalendarTabState& state, std::shared_ptr<CalendarTabData> data,
                                       const std::shared_ptr<const platform::Calendar>& calendar,
                                       const std::shared_ptr<SettingsStore>& settings, bool chinese,
                                       const std::shared_ptr<const CalendarTabDependencies>& dependencies,
                                       const std::function<void(SettingsFocusTarget)>& onOpenSettings);

} // namespace tandri
