/*
 * Builds the EventMirror that cloud tests start from, with the same dates and calendar each time
 * and just the key and title left to the caller.
 */
#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <string>

namespace tandri::cloudtest {

// One of Alice's events, an hour long, named by its occurrence key.
inline std::shared_ptr<EventMirror> mirror(const std::string& key, const std::string& title = "Dinner") {
    // The id and stableKey are derived from the key: "k1" gives "local-k1" and "stable-k1", so
    // mirrors with different keys differ in all three. Each call returns a new object, so a test
    // can change its mirror without touching another's.
    return std::make_shared<EventMirror>(EventMirror{.id = "local-" + key,
                                                     .ownerMemberID = "_alice",
                                                     .mirrorKey = key,
                                                     .sourceCalendarID = "calendar",
                                                     .sourceCalendarTitle = "Home",
                                                     .occurrenceStartDate = platform::Date{800000000},
                                                     .startDate = platform::Date{800000000},
                                                     .endDate = platform::Date{800003600},
                                                     .timeZoneIdentifier = "Europe/Berlin",
                                                     .title = title,
                                                     .calendarColorHex = "#336699",
                                                     .visibilityRawValue = "fullDetails",
                                                     .stableKey = "stable-" + key});
}

} // namespace tandri::cloudtest
