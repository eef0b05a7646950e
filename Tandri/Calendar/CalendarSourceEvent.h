#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/ValueHash.h"

#include <optional>
#include <string>

namespace tandri {

// A text made from the other fields of a value and kept with it, so it takes
// no part in comparing the value.
struct DerivedText {
    std::string text;
    bool operator==(const DerivedText&) const { return true; }
};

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
    // The occurrence key, made once as the event is read from the store, for
    // a run asks for it many times; empty for an event made otherwise. An
    // event read from the store is not edited after.
    DerivedText readOccurrenceKey{};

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
