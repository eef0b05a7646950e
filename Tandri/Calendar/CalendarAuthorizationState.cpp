#include "Tandri/Calendar/CalendarAuthorizationState.h"

namespace tandri {

CalendarAuthorizationState calendarAuthorizationState(long platformStatus) {
    switch (platformStatus) {
    case 0:
        return CalendarAuthorizationState::notDetermined;
    case 1:
        return CalendarAuthorizationState::restricted;
    case 2:
        return CalendarAuthorizationState::denied;
    case 3: // the value the platform formerly called authorized now means full access
        return CalendarAuthorizationState::legacyAuthorized;
    case 4:
        return CalendarAuthorizationState::writeOnly;
    default:
        return CalendarAuthorizationState::unknown;
    }
}

} // namespace tandri
