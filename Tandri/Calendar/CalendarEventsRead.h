#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Tandri/Calendar/CalendarAuthorizationState.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventBatchChanges.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// The occurrences of the selected calendars and what the read could see. An
// occurrence missing from it counts as deleted only where the store was read:
// with full access, in a calendar that still exists, inside the read interval.
// Losing access or a calendar must not read as every event having been deleted.
struct CalendarEventsRead {
    CalendarSourceEvents events;
    CalendarAuthorizationState authorizationState = CalendarAuthorizationState::notDetermined;
    // Of the selected calendars, those the store still has (and was asked for)...
    std::set<std::string> readCalendarIDs;
    // ...and those it no longer has, or does not show without access.
    std::set<std::string> missingCalendarIDs;
    // Of the read calendars, those holding something the store could not read.
    std::set<std::string> partlyReadCalendarIDs;
    // Closed. It ends where the store stopped expanding recurring series, which
    // may be before the end asked for; nothing after it was looked at.
    platform::DateInterval readInterval;
    // The read's number, unique in the process, and where its events differ
    // from those of an earlier read, when the store could tell.
    std::uint64_t number = 0;
    std::optional<EventBatchChanges::Told> change;

    // The calendars whose vanished occurrences may be taken as deleted.
    std::set<std::string> calendarIDsReadInFull() const {
        std::set<std::string> inFull;
        if (hasFullAccess(authorizationState))
            for (const std::string& id : readCalendarIDs)
                if (!partlyReadCalendarIDs.contains(id))
                    inFull.insert(id);
        return inFull;
    }

    // Reads are alike when they found the same; their numbers tell them apart.
    bool operator==(const CalendarEventsRead& other) const {
        return events == other.events && authorizationState == other.authorizationState &&
               readCalendarIDs == other.readCalendarIDs && missingCalendarIDs == other.missingCalendarIDs &&
               partlyReadCalendarIDs == other.partlyReadCalendarIDs && readInterval == other.readInterval;
    }
};

} // namespace tandri
