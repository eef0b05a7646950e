/*
 * Gathers the tab's state cells from the view context, each under its own key with a starting
 * value, so that every section works on the same cells.
 */
#include "Tandri/Views/Calendar/CalendarTabState.h"

namespace tandri {

CalendarTabState
CalendarTabState::of(platform::ui::ViewContext& context, platform::Date now,
                     const std::function<CalendarAuthorizationState()>& currentAuthorization) {
    // The values follow the member order of the struct. The date memo is the exception among them:
    // its cell is read at once and only the shared pointer is kept, so drawings share one memo and
    // fill it without setting any state.
    return {context.state<platform::Date>("selectedDate", now),
            context.state<CalendarMode>("mode", CalendarMode::day),
            context.state<std::optional<std::shared_ptr<EventMirror>>>("selectedEvent", {}),
            context.state<std::optional<JointScheduleEvent>>("selectedJointEvent", {}),
            context.state<std::optional<std::string>>("focusedJointEventID", {}),
            context.state<std::optional<CalendarSheet>>("activeCalendarSheet", {}),
            context.state<MirrorList>("localDisplayMirrors", {}),
            context.stateMadeBy<CalendarAuthorizationState>("authorizationState", currentAuthorization),
            context.state<bool>("isNightExpanded", false),
            context.state<double>("availableWidth", 0),
            context
                .state<std::shared_ptr<FormattedDateMemo>>("formattedDates",
                                                           std::make_shared<FormattedDateMemo>())
                .get()};
}

} // namespace tandri
