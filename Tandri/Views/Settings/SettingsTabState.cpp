#include "Tandri/Views/Settings/SettingsTabState.h"

#include <memory>

namespace tandri {

namespace {

template <class T> platform::ui::State<T> detachedCell(T initial) {
    return platform::ui::State<T>(std::make_shared<typename platform::ui::State<T>::Cell>(
        typename platform::ui::State<T>::Cell{std::move(initial), {}}));
}

} // namespace

SettingsTabState SettingsTabState::of(platform::ui::ViewContext& context) {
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
    return {detachedCell(CalendarAuthorizationState::unknown),
            detachedCell(std::vector<CalendarDescriptor>{}),
            detachedCell(std::optional<std::string>{}),
            detachedCell(false),
            detachedCell(std::optional<std::string>{}),
            detachedCell(std::optional<ICloudAvailabilityPolicy::Problem>{}),
            detachedCell(std::optional<SettingsSheet>{}),
            detachedCell(std::optional<std::string>{})};
}

} // namespace tandri
