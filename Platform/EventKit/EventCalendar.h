#pragma once

#include "Platform/EventKit/CalendarSource.h"
#include "Platform/EventKit/Color.h"

#include <optional>
#include <string>

namespace platform::eventkit {

// One event calendar. A calendar not yet saved has an empty identifier; the
// store assigns one when it saves the calendar.
struct EventCalendar {
    std::string calendarIdentifier;
    std::string title;
    Color color;
    bool allowsContentModifications = true;
    std::optional<CalendarSource> source;

    bool operator==(const EventCalendar&) const = default;
};

} // namespace platform::eventkit
