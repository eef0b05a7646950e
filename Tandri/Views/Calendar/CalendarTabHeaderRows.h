#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/App/KovaltTab.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Calendar/CalendarTabData.h"
#include "Tandri/Views/Calendar/CalendarTabState.h"

#include <functional>
#include <vector>

namespace tandri {

// What stands above the main area: the top bar, the week strip, the failed
// sync's banner and, at the share-back step, the compact guidance card.
std::vector<platform::ui::Node>
calendarTabHeaderRows(const CalendarTabState& state, const CalendarTabData& data,
                      const SettingsStore* settings,
                      const std::function<void(SettingsFocusTarget)>& onOpenSettings);

} // namespace tandri
