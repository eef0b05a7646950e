/*
 * Builds events, batches, shadows and mirrors for tests, filled with matching values so that a
 * test spells out only what it cares about. Made with the default calendar and the same start, an
 * event, a shadow and a mirror agree on calendar and occurrence start, and the event and the
 * mirror also on title, colour, time zone and one-hour length. Times come in as Unix seconds and
 * pass through unixDate.
 */
#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarSourceEvent.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri::test_support {

inline platform::Date unixDate(double seconds) {
    return platform::Date::fromUnixSeconds(seconds);
}

constexpr double oneDay = 86400;

// A one-hour occurrence in calendar "C1" ("Home") that was not moved.
inline CalendarSourceEvent sourceEvent(const std::string& eventIdentifier, double unixStart,
                                       const std::string& calendarIdentifier = "C1") {
    CalendarSourceEvent event;
    event.eventIdentifier = eventIdentifier;
    event.calendarIdentifier = calendarIdentifier;
    event.calendarTitle = "Home";
    event.calendarColorHex = "#FF0000";
    event.startDate = unixDate(unixStart);
    event.endDate = unixDate(unixStart + 3600);
    event.occurrenceStartDate = event.startDate;
    event.timeZoneIdentifier = "Europe/Berlin";
    event.title = "Dentist";
    return event;
}

// A batch of the very events given, as a read hands on the ones it kept.
inline CalendarSourceEvents batchOf(const std::vector<CalendarSourceEvents::Shared>& events) {
    // The shared pointers themselves are added, so the batch holds the same event objects and a
    // test can compare by identity.
    CalendarSourceEvents batch;
    for (const auto& event : events)
        batch.push_back(event);
    return batch;
}

// The fingerprint stands before the calendar and both are strings, so a caller naming another
// calendar has to pass a fingerprint first, if only an empty one.
inline std::shared_ptr<LocalEventShadow> shadow(const std::string& id, const std::string& eventIdentifier,
                                                double unixOccurrenceStart,
                                                const std::string& fingerprint = {},
                                                const std::string& calendarIdentifier = "C1") {
    auto made = std::make_shared<LocalEventShadow>();
    made->id = id;
    made->localEventIdentifier = eventIdentifier;
    made->calendarIdentifier = calendarIdentifier;
    made->occurrenceStartDate = unixDate(unixOccurrenceStart);
    made->fingerprint = fingerprint;
    made->cloudKitRecordName = id;
    return made;
}

// One key fills id, mirrorKey and cloudKitRecordName, so mirrors with different keys differ in all
// three. Two calls with one key give separate objects.
inline std::shared_ptr<EventMirror> mirror(const std::string& mirrorKey, double unixStart,
                                           const std::string& sourceCalendarID = "C1") {
    auto made = std::make_shared<EventMirror>();
    made->id = mirrorKey;
    made->ownerMemberID = "_owner";
    made->mirrorKey = mirrorKey;
    made->sourceCalendarID = sourceCalendarID;
    made->sourceCalendarTitle = "Home";
    made->occurrenceStartDate = unixDate(unixStart);
    made->startDate = unixDate(unixStart);
    made->endDate = unixDate(unixStart + 3600);
    made->timeZoneIdentifier = "Europe/Berlin";
    made->title = "Dentist";
    made->calendarColorHex = "#FF0000";
    made->visibilityRawValue = "fullDetails";
    made->cloudKitRecordName = mirrorKey;
    return made;
}

} // namespace tandri::test_support
