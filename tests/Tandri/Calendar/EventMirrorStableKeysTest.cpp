/*
 * Pins the stable keys that mark an event by its external identifier instead of by its occurrence
 * key. eventName trims the identifier and, for recurring or detached events, adds the day or the
 * epoch of the occurrence; stableKeys then hashes the name for a whole batch, adding the calendar
 * title where a name is repeated. The result is a map from occurrence key to stable key, so a key
 * can depend on the other events in the same batch.
 */
#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/CalendarFixtures.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace EventMirrorKeyPolicy;
using test_support::sourceEvent;
using test_support::unixDate;

// Two zones are needed because an all-day occurrence is named by its day, and that day depends on
// the calendar passed in.
const platform::Calendar berlin(*platform::TimeZone::named("Europe/Berlin"));
const platform::Calendar utc(platform::TimeZone::gmt());

// Berlin is two hours ahead of UTC in June, so its midnight is 7200 seconds before midnight UTC
// and still falls on 31 May there.
constexpr double firstOfJuneBerlin = 1748728800;  // 2025-06-01 00:00 in Berlin
constexpr double secondOfJuneBerlin = 1748815200; // 2025-06-02 00:00 in Berlin
constexpr double firstOfJuneUtc = 1748736000;     // 2025-06-01 00:00 UTC

CalendarSourceEvent withExternal(CalendarSourceEvent event, std::optional<std::string> externalIdentifier,
                                 bool recurring = false, bool allDay = false, bool detached = false) {
    event.externalIdentifier = std::move(externalIdentifier);
    event.isRecurring = recurring;
    event.isAllDay = allDay;
    event.isDetached = detached;
    return event;
}

// The hashes are written out rather than computed with nameHash, so a change to the hash or to the
// name's format shows up here. Stored keys would no longer match after such a change.
TEST(EventMirrorStableKeysTest, NamesAndPinnedKeys) {
    struct Case {
        const char* name;
        CalendarSourceEvent event;
        // Held by reference, so it must name an object that outlives the table, as the two
        // calendars above do.
        const platform::Calendar& calendar;
        std::optional<std::string> eventName;
        std::string stableKey;
    };
    const Case cases[] = {
        {"single event: the bare identifier", withExternal(sourceEvent("E1", 1000), "ext-1"), berlin, "ext-1",
         "s1:4c4afe32eedbefa769db75d3ecf5aa2d"},
        {"single event moved to another day keeps its key", withExternal(sourceEvent("E1", 90000), "ext-1"),
         berlin, "ext-1", "s1:4c4afe32eedbefa769db75d3ecf5aa2d"},
        {"blanks and line breaks around are trimmed",
         withExternal(sourceEvent("E1", 0), " \u00A0\text-1\r\n\u2028"), berlin, "ext-1",
         "s1:4c4afe32eedbefa769db75d3ecf5aa2d"},
        {"recurring all-day: the day in the calendar",
         withExternal(sourceEvent("E2", firstOfJuneBerlin), "ext-2", true, true), berlin,
         "ext-2\nday:2025-6-1", "s1:f7c613de1505217c6fec37aff9e2de0b"},
        {"the next day of that series",
         withExternal(sourceEvent("E2", secondOfJuneBerlin), "ext-2", true, true), berlin,
         "ext-2\nday:2025-6-2", "s1:d063c4fd60f10d3f733bf4a7241f98da"},
        {"the same instant in another zone falls on another day",
         withExternal(sourceEvent("E2", firstOfJuneBerlin), "ext-2", true, true), utc, "ext-2\nday:2025-5-31",
         "s1:2d17430f8bcf8de1c210bc0ba1e20e88"},
        {"recurring timed: the epoch", withExternal(sourceEvent("E3", firstOfJuneUtc), "ext-3", true), berlin,
         "ext-3\nat:1748736000", "s1:1b8f012f04b988b0b738c6ef89aa837e"},
        {"detached timed",
         withExternal(sourceEvent("E4", firstOfJuneUtc + 7200), "ext-4", false, false, true), berlin,
         "ext-4\nat:1748743200", "s1:510fdeaaa616e6de72da18abd974a47b"},
        {"hashed as UTF-8, not normalised", withExternal(sourceEvent("E5", 0), "\u00C9v\u00E9nement"), berlin,
         "\u00C9v\u00E9nement", "s1:81c7cdb0866e35398825360600337945"},
        {"no external identifier", withExternal(sourceEvent("E6", 0), std::nullopt), berlin, std::nullopt,
         ""},
        {"only blanks", withExternal(sourceEvent("E7", 0), " \u00A0\n\t\u3000"), berlin, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventName(c.event, c.calendar), c.eventName);
        const OccurrenceKeyMap keys = stableKeys({c.event}, c.calendar);
        ASSERT_EQ(keys.size(), 1u);
        // An event without a usable name still has an entry, with an empty stable key, so looking
        // up its occurrence key with at does not throw.
        EXPECT_EQ(keys.at(occurrenceKey(c.event)), c.stableKey);
        if (!c.stableKey.empty()) {
            // Three characters for the s1: prefix and 32 for the hash.
            EXPECT_EQ(c.stableKey.size(), 35u);
        }
    }
}

TEST(EventMirrorStableKeysTest, RepeatedNamesInABatchTakeTheCalendarTitle) {
    CalendarSourceEvent home = withExternal(sourceEvent("E1", 0, "C1"), "ext-1");
    // The leading blanks are trimmed before names are compared, so this counts as the same name as
    // the first event's.
    CalendarSourceEvent work = withExternal(sourceEvent("E9", 0, "C2"), "  ext-1");
    work.calendarTitle = "Work";
    const CalendarSourceEvent other = withExternal(sourceEvent("E2", 0), "ext-other");

    // Both holders of the repeated name take their calendar title, not just the second, so the
    // result does not depend on which comes first. The third event's name is unique and its key
    // stays plain.
    const OccurrenceKeyMap together = stableKeys({home, work, other}, berlin);
    EXPECT_EQ(together.at(occurrenceKey(home)), "s1:ffe444f037cfcae5634d02a59a21ab74");
    EXPECT_EQ(together.at(occurrenceKey(work)), "s1:39cecd56555543a37aeedf600fce8161");
    EXPECT_EQ(together.at(occurrenceKey(other)), "s1:" + nameHash("ext-other"));

    // Without the other holder in the batch, the same event gets its plain key again. Callers must
    // therefore choose the batch with care to get the same keys each time.
    const OccurrenceKeyMap alone = stableKeys({home, other}, berlin);
    EXPECT_EQ(alone.at(occurrenceKey(home)), "s1:4c4afe32eedbefa769db75d3ecf5aa2d");

    // Same name and same calendar title: nothing further tells them apart.
    CalendarSourceEvent twin = withExternal(sourceEvent("E8", 0, "C3"), "ext-1");
    const OccurrenceKeyMap twins = stableKeys({home, twin}, berlin);
    // Stable keys are thus not unique within a batch, and code using them has to allow for two
    // events with one key.
    EXPECT_EQ(twins.at(occurrenceKey(home)), twins.at(occurrenceKey(twin)));
}

// Both events have the occurrence key C1:E1:0 but different names. The map can hold one value for
// that key, and the event later in the batch supplies it.
TEST(EventMirrorStableKeysTest, OneEntryPerOccurrenceKeyTheLaterWins) {
    EXPECT_TRUE(stableKeys({}, berlin).empty());
    const CalendarSourceEvent first = withExternal(sourceEvent("E1", 0), "ext-a");
    const CalendarSourceEvent second = withExternal(sourceEvent("E1", 0), "ext-b");
    const OccurrenceKeyMap keys = stableKeys({first, second}, berlin);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.at(occurrenceKey(first)), "s1:" + nameHash("ext-b"));
}

} // namespace
} // namespace tandri
