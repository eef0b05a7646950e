#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/ValueHash.h"

#include <optional>
#include <string>

namespace tandri {

// One occurrence of an event in one of the user's calendars, as read in one query.
struct CalendarSourceEvent {
    std::string eventIdentifier; // shared by all occurrences of a series; empty when the store gives none
    std::string calendarIdentifier;
    std::string calendarTitle;
    std::string calendarColorHex;
    platform::Date startDate;
    platform::Date endDate;
    // The date the series scheduled this occurrence for; stays put when the occurrence alone is moved.
    platform::Date occurrenceStartDate;
    bool isAllDay = false;
    std::string timeZoneIdentifier;
    std::string title;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    bool isRecurring = false;
    std::optional<std::string> externalIdentifier;
    bool isDetached = false;

    bool operator==(const CalendarSourceEvent&) const = default;
};

} // namespace tandri

template <> struct std::hash<tandri::CalendarSourceEvent> {
    std::size_t operator()(const tandri::CalendarSourceEvent& e) const {
        return tandri::combinedHash(e.eventIdentifier, e.calendarIdentifier, e.calendarTitle,
                                    e.calendarColorHex, e.startDate, e.endDate, e.occurrenceStartDate,
                                    e.isAllDay, e.timeZoneIdentifier, e.title, e.location, e.notes, e.url,
                                    e.isRecurring, e.externalIdentifier, e.isDetached);
    }
};
