#pragma once

namespace tandri {

// The user's permission for the app to use events, as the screens hold it.
enum class CalendarAuthorizationState {
    notDetermined,
    denied,
    restricted,
    writeOnly,
    fullAccess,
    legacyAuthorized,
    unknown
};

// The state of the event store's raw authorization status value.
CalendarAuthorizationState calendarAuthorizationState(long platformStatus);

// fullAccess and legacyAuthorized both grant full access.
inline bool hasFullAccess(CalendarAuthorizationState state) {
    return state == CalendarAuthorizationState::fullAccess ||
           state == CalendarAuthorizationState::legacyAuthorized;
}

} // namespace tandri
