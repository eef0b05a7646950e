#pragma once

#include <string>

namespace tandri {

// The event that was just saved into a system calendar, and where it went.
struct CreatedCalendarEvent {
    std::string eventIdentifier;
    std::string calendarIdentifier;
    std::string calendarTitle;
    std::string calendarColorHex;

    bool operator==(const CreatedCalendarEvent&) const = default;
};

} // namespace tandri
