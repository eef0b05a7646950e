#pragma once

#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Calendar/CalendarAuthorizationState.h"
#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Cloud/ICloudAvailabilityProblem.h"
#include "Tandri/Views/Settings/SettingsSheet.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The Us tab's view state that its calendar, profile and history parts read
// and write. Each field is one of the tab's state cells, so a write redraws
// the tab, also from a task that outlived it.
struct SettingsTabState {
    platform::ui::State<CalendarAuthorizationState> authorizationState;
    platform::ui::State<std::vector<CalendarDescriptor>> calendars;
    platform::ui::State<std::optional<std::string>> calendarAccessMessage;
    platform::ui::State<bool> isRequestingCalendarAccess;
    // The footer of the sharing scope section.
    platform::ui::State<std::optional<std::string>> accessRequestMessage;
    platform::ui::State<std::optional<ICloudAvailabilityPolicy::Problem>> iCloudProblem;
    platform::ui::State<std::optional<SettingsSheet>> activeSettingsSheet;
    // The tab's one error line, under the pairing rows.
    platform::ui::State<std::optional<std::string>> errorMessage;

    // The cells of the view being built.
    static SettingsTabState of(platform::ui::ViewContext& context);
    // Cells of no view, for state made outside a render.
    static SettingsTabState detached();
};

} // namespace tandri
