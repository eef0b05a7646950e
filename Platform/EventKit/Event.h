#pragma once

#include "Platform/EventKit/EventCalendar.h"
#include "Platform/EventKit/RecurrenceRule.h"
#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::eventkit {

// One event as the store gives it: for a recurring event, one occurrence of
// its series. A new event has an empty identifier until the store saves it.
struct Event {
    // Shared by every occurrence of a series.
    std::string eventIdentifier;
    // Absent differs from the empty title.
    std::optional<std::string> title;
    // Absent for a floating event, whose times follow the device's zone, and
    // for every all-day event.
    std::optional<std::string> timeZoneIdentifier;
    Date startDate;
    // For an all-day event, the start of the day after its last day.
    Date endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    // The identifier the calendar file gives the event (its UID); assigned by
    // the store to a new event.
    std::optional<std::string> externalIdentifier;
    // The start the series scheduled this occurrence for, which stays when the
    // occurrence alone is moved; the start for an event without recurrence.
    // Absent for a new event.
    std::optional<Date> occurrenceDate;
    // Set by the store: the event belongs to a series.
    bool hasRecurrenceRules = false;
    // Set by the store: this occurrence of a series was changed on its own.
    bool isDetached = false;
    // The rules of the series; a save that covers the whole series or its
    // future writes them.
    std::vector<RecurrenceRule> recurrenceRules;
    // The store uses only the identifier when it saves an event.
    EventCalendar calendar;

    bool operator==(const Event&) const = default;
};

} // namespace platform::eventkit
