/*
 * Makes calendar mirrors from a number and a version, and writes finished records to a database in
 * blocks. A mirror depends on its three arguments alone, so a repeated number gives the same keys
 * and record name, and a new version changes the title only. The batch writer takes records, not
 * mirrors, so its caller converts between the two.
 */
#pragma once

#include "Platform/CloudKit/Database.h"
#include "Platform/CloudKit/Record.h"
#include "Tandri/Model/EventMirror.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tandri::bench {

// A mirror of the size real calendars give: every text field filled.
inline EventMirror sampleMirror(const std::string& owner, int number, int version) {
    // Mirrors lie end to end: one starts an hour after the one before it and lasts an hour, so
    // number 24 starts a day after number 0.
    const double start = 780000000 + number * 3600.0;
    return EventMirror{.ownerMemberID = owner,
                       .mirrorKey = "occ:" + std::to_string(number),
                       .sourceCalendarID = "calendar-" + std::to_string(number % 4),
                       .sourceCalendarTitle = "Work",
                       .occurrenceStartDate = platform::Date{start},
                       .startDate = platform::Date{start},
                       .endDate = platform::Date{start + 3600},
                       .isAllDay = number % 7 == 0,
                       .timeZoneIdentifier = "Europe/Berlin",
                       .title = "Planning " + std::to_string(number) + " v" + std::to_string(version),
                       .location = "Room 4.12, Main Street 1",
                       .notes = "Bring the quarterly numbers and the draft agenda.",
                       .urlString = "https://example.com/meetings/" + std::to_string(number),
                       .calendarColorHex = "#3478F6",
                       .visibilityRawValue = "fullDetails",
                       .cloudKitRecordName = "mirror-" + std::to_string(number),
                       .stableKey = "s1:" + std::to_string(number)};
}

// Straight through the database, 200 records a modification; a benchmark cannot go on after a failure.
inline void saveInBatches(platform::cloudkit::Database& database,
                          std::vector<platform::cloudkit::Record> records) {
    // With 450 records the blocks start at 0, 200 and 400, and std::min cuts the last to 50. An
    // empty vector makes no call.
    for (std::size_t first = 0; first < records.size(); first += 200) {
        std::vector<platform::cloudkit::Record> batch(
            records.begin() + first, records.begin() + std::min(records.size(), first + 200));
        if (database.modifyRecords(std::move(batch), {}, platform::cloudkit::SavePolicy::allKeys, false)
                .overallError)
            std::abort();
    }
}

} // namespace tandri::bench
