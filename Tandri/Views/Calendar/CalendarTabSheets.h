#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Views/Calendar/CalendarTabState.h"
#include "Tandri/Views/Calendar/CalendarTabView.h"
#include "Tandri/Views/LiveQuery.h"

#include <functional>
#include <memory>

namespace tandri {

// The tab's three sheets on its content: the date picker or the
// create-invite form (whose dismissal reloads the user's own events), an
// event's detail, and a joint event's detail with its invitation.
platform::ui::Node
presentingCalendarTabSheets(platform::ui::Node content, const CalendarTabState& state,
                            const std::shared_ptr<const CalendarTabDependencies>& dependencies,
                            const std::shared_ptr<SettingsStore>& settings,
                            const FetchedObjects<EventInvitation>& invitations,
                            std::function<void()> reloadLocalDisplayMirrors);

} // namespace tandri
