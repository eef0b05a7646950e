/*
 * Creates the tab's set of state cells with the same starting values in two ways: bound to a
 * view's context under fixed names, or detached from any view. Both fill the struct by position,
 * so their order must follow the field order in the header.
 */
#include "Tandri/Views/Settings/SettingsTabState.h"

#include <memory>

namespace tandri {

SettingsTabState SettingsTabState::of(platform::ui::ViewContext& context) {
    // Three fields share the type optional string, so swapping two of them would still compile.
    // The tab's body keeps more cells in the same context, such as `scrollTarget`, so names must
    // stay distinct.
    return {context.state("authorizationState", CalendarAuthorizationState::unknown),
            context.state("calendars", std::vector<CalendarDescriptor>{}),
            context.state("calendarAccessMessage", std::optional<std::string>{}),
            context.state("isRequestingCalendarAccess", false),
            context.state("accessRequestMessage", std::optional<std::string>{}),
            context.state("iCloudProblem", std::optional<ICloudAvailabilityPolicy::Problem>{}),
            context.state("activeSettingsSheet", std::optional<SettingsSheet>{}),
            context.state("errorMessage", std::optional<std::string>{})};
}

SettingsTabState SettingsTabState::detached() {
    return {platform::ui::detachedState(CalendarAuthorizationState::unknown),
            platform::ui::detachedState(std::vector<CalendarDescriptor>{}),
            platform::ui::detachedState(std::optional<std::string>{}),
            platform::ui::detachedState(false),
            platform::ui::detachedState(std::optional<std::string>{}),
            platform::ui::detachedState(std::optional<ICloudAvailabilityPolicy::Problem>{}),
            platform::ui::detachedState(std::optional<SettingsSheet>{}),
            platform::ui::detachedState(std::optional<std::string>{})};
}

} // namespace tandri
