#pragma once

#include "Platform/EventKit/Event.h"
#include "Platform/Foundation/Date.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::eventkit {

// Both ends included; holds nothing when its end lies before its start.
struct CoveredInterval {
    Date start;
    Date end;

    bool contains(Date date) const { return date >= start && date <= end; }
    bool operator==(const CoveredInterval&) const = default;
};

// Where a query found an occurrence: the store's expansion of one event,
// numbered anew whenever what it gives may have changed, and the
// occurrence's place in it. An origin found again is the same event; 0 is none.
struct EventOrigin {
    std::uint64_t expansion = 0;
    std::size_t position = 0;
    // The caller holds the expansion from an earlier query, so this one made no event of it.
    bool isHeld = false;

    bool operator==(const EventOrigin&) const = default;
};

// Where a result differs from the one its caller held: positions, ascending.
struct EventQueryChange {
    // In the held result, of the occurrences this one no longer has.
    std::vector<std::size_t> removed;
    // In this result, of the occurrences the held one did not have.
    std::vector<std::size_t> added;

    bool operator==(const EventQueryChange&) const = default;
};

// The occurrences a query found and the interval it covered completely:
// every occurrence that starts in it was found. The store expands recurring
// series only up to a horizon, so the covered interval may end before the
// asked end; what lies beyond it was not looked at, and nothing there may be
// taken as gone.
struct EventQueryResult {
    std::vector<Event> events;
    CoveredInterval covered;
    // Calendars of the query that hold something the store could not read
    // (a file, a folder): an event missing from them may still be there.
    std::set<std::string> partlyReadCalendarIdentifiers;
    // When the query was asked for them, each occurrence's origin in order;
    // events then holds only the occurrences whose origin is not held.
    std::vector<EventOrigin> origins;
    // A number the caller may name when it asks the same query again,
    // holding this result whole; 0 when naming it is of no use.
    std::uint64_t number = 0;
    // Set when the result is told as a change of the one the caller held:
    // events and origins then hold only the added occurrences, in order, and
    // every other occurrence is one of the held result's, in the same order.
    std::optional<EventQueryChange> change;
};

} // namespace platform::eventkit
