/*
 * Checks how an event whose occurrence key has changed takes over the key of a stored shadow or
 * mirror. keysForRescheduledEvents compares the events read with what is stored and returns a map
 * from an event's own key to the older key it inherits; an event that is missing from the map has
 * nothing to inherit. The tests move from an exact occurrence match, through the nearest
 * occurrence of a series, to a match by content, and end with nameBook and smallestSpacing, which
 * prepare stored entries and measure gaps between epochs. Ambiguous matches are expected to give
 * no inheritance rather than a guess.
 */
#include "Tandri/Calendar/EventMirrorKeyInheritance.h"

#include "Tandri/Calendar/CalendarFixtures.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace EventMirrorKeyPolicy;
using test_support::mirror;
using test_support::oneDay;
using test_support::shadow;
using test_support::sourceEvent;

using Shadows = std::vector<std::shared_ptr<const LocalEventShadow>>;
using Mirrors = std::vector<std::shared_ptr<const EventMirror>>;

// Epochs here are in seconds, so hours can be added directly to multiples of oneDay.
constexpr double hour = 3600;

// The flag decides which matching applies: a single event inherits even with matchRecurring off,
// while a recurring one that moved needs it on.
CalendarSourceEvent recurring(const std::string& eventIdentifier, double start) {
    CalendarSourceEvent event = sourceEvent(eventIdentifier, start);
    event.isRecurring = true;
    return event;
}

// The shadow this device would have made for the event.
std::shared_ptr<LocalEventShadow> shadowOf(const CalendarSourceEvent& event) {
    return shadow(occurrenceKey(event), event.eventIdentifier, event.occurrenceStartDate.unixSeconds(),
                  fingerprint(event), event.calendarIdentifier);
}

// No recurrence flag is passed on to the shadow, so the stored side looks the same for single and
// recurring events.
std::shared_ptr<LocalEventShadow> shadowOf(const std::string& eventIdentifier, double start) {
    return shadowOf(recurring(eventIdentifier, start));
}

// A plain event is enough even where the test reads a recurring one, because the key is made of
// calendar, event identifier and occurrence start: E1 at 100 gives C1:E1:100.
std::string keyOf(const std::string& eventIdentifier, double start) {
    return occurrenceKey(sourceEvent(eventIdentifier, start));
}

TEST(EventMirrorKeyInheritanceTest, NothingStoredOrNothingMoved) {
    const CalendarSourceEvents events{sourceEvent("E1", 0), recurring("E2", 0), recurring("E2", oneDay)};
    EXPECT_TRUE(keysForRescheduledEvents(events, {}, {}, true).empty());
    // Two events are covered by shadows and the third by a mirror. An event whose own key is
    // already stored has not moved, whichever kind of item stores it.
    const Shadows shadows{shadowOf(events[0]), shadowOf(events[1])};
    const Mirrors mirrors{mirror(occurrenceKey(events[2]), oneDay)};
    EXPECT_TRUE(keysForRescheduledEvents(events, shadows, mirrors, true).empty());
}

// Moving from 10:00 to 14:00 changes the key from C1:E1:36000 to C1:E1:50400. The map leads from
// the new key to the old one, and the flag makes no difference because the event is not recurring.
TEST(EventMirrorKeyInheritanceTest, AMovedSingleEventKeepsItsKey) {
    const double tenOClock = 10 * hour;
    const CalendarSourceEvent moved = sourceEvent("E1", 14 * hour);
    const Shadows shadows{shadowOf(sourceEvent("E1", tenOClock))};
    for (const bool matchRecurring : {true, false}) {
        SCOPED_TRACE(matchRecurring);
        const OccurrenceKeyMap keys = keysForRescheduledEvents({moved}, shadows, {}, matchRecurring);
        EXPECT_EQ(keys, (OccurrenceKeyMap{{occurrenceKey(moved), keyOf("E1", tenOClock)}}));
    }
    // A mirror of the old occurrence serves as well as a shadow.
    EXPECT_EQ(keysForRescheduledEvents({moved}, {}, {mirror(keyOf("E1", tenOClock), tenOClock)}, false),
              (OccurrenceKeyMap{{occurrenceKey(moved), keyOf("E1", tenOClock)}}));
}

TEST(EventMirrorKeyInheritanceTest, AnInheritedKeyStaysWhileTheOccurrenceIsUnchanged) {
    // The shadow carries a key inherited earlier; the event now reads under E1.
    const CalendarSourceEvent event = sourceEvent("E1", 100);
    // The key names E0, but the shadow's own identifier and start are E1 and 100, which is exactly
    // the event's occurrence. The match therefore rests on those fields and not on the key's text;
    // without it the inherited key would be lost on the next read.
    const Shadows shadows{shadow("C1:E0:100", "E1", 100)};
    for (const bool matchRecurring : {true, false})
        EXPECT_EQ(keysForRescheduledEvents({event}, shadows, {}, matchRecurring),
                  (OccurrenceKeyMap{{"C1:E1:100", "C1:E0:100"}}));
}

// Both shadows describe occurrence E1 at 100 under different keys. Neither has a better claim, so
// the event keeps its own key.
TEST(EventMirrorKeyInheritanceTest, TwoVanishedKeysForOneOccurrenceGiveNothing) {
    const CalendarSourceEvent event = sourceEvent("E1", 100);
    const Shadows shadows{shadow("C1:old-a:100", "E1", 100), shadow("C1:old-b:100", "E1", 100)};
    for (const bool matchRecurring : {true, false})
        EXPECT_TRUE(keysForRescheduledEvents({event}, shadows, {}, matchRecurring).empty());
}

// Days 0, 7 and 21 match by key and drop out on both sides, which leaves day 15 to pair with day
// 14. The distance is exactly one day, which is accepted here although a lone occurrence must be
// closer than that.
TEST(EventMirrorKeyInheritanceTest, NearestOccurrenceOfARecurringSeries) {
    // Read on days 0, 7, 15 and 21; stored for days 0, 7, 14 and 21.
    CalendarSourceEvents events;
    for (const double day : {0, 7, 15, 21})
        events.push_back(recurring("E1", day * oneDay));
    Shadows shadows;
    for (const double day : {0, 7, 14, 21})
        shadows.push_back(shadowOf("E1", day * oneDay));
    EXPECT_EQ(keysForRescheduledEvents(events, shadows, {}, true),
              (OccurrenceKeyMap{{keyOf("E1", 15 * oneDay), keyOf("E1", 14 * oneDay)}}));
    EXPECT_TRUE(keysForRescheduledEvents(events, shadows, {}, false).empty());
}

// The limit is exclusive: a shift of 86399 seconds matches and one of 86400 does not.
TEST(EventMirrorKeyInheritanceTest, ALoneRecurringOccurrenceMatchesWithinOneDay) {
    const Shadows shadows{shadowOf("E1", 0)};
    const CalendarSourceEvent near = recurring("E1", oneDay - 1);
    EXPECT_EQ(keysForRescheduledEvents({near}, shadows, {}, true),
              (OccurrenceKeyMap{{occurrenceKey(near), keyOf("E1", 0)}}));
    EXPECT_TRUE(keysForRescheduledEvents({recurring("E1", oneDay)}, shadows, {}, true).empty());
}

// The event at one hour is close to epoch 0, but two keys claim that epoch, so it is not a
// candidate. The event on day 7 is stored under its own key and needs nothing.
TEST(EventMirrorKeyInheritanceTest, TwoVanishedKeysAtOneEpochAreIgnoredByNearestMatching) {
    const CalendarSourceEvents events{recurring("E1", hour), recurring("E1", 7 * oneDay)};
    const Shadows shadows{shadow("C1:old-a:0", "E1", 0), shadow("C1:old-b:0", "E1", 0), shadowOf(events[1])};
    EXPECT_TRUE(keysForRescheduledEvents(events, shadows, {}, true).empty());
}

// Day 5 lies one day from both day 4 and day 6. The shadow for day 6 comes first in the list, so
// the result shows that the earlier epoch decides and not the order of the input.
TEST(EventMirrorKeyInheritanceTest, EquallyFarTheEarlierVanishedOccurrenceWins) {
    const CalendarSourceEvents events{recurring("E1", 0), recurring("E1", 5 * oneDay),
                                      recurring("E1", 20 * oneDay)};
    const Shadows shadows{shadowOf(events[0]), shadowOf(events[2]), shadowOf("E1", 6 * oneDay),
                          shadowOf("E1", 4 * oneDay)};
    EXPECT_EQ(keysForRescheduledEvents(events, shadows, {}, true),
              (OccurrenceKeyMap{{keyOf("E1", 5 * oneDay), keyOf("E1", 4 * oneDay)}}));
}

TEST(EventMirrorKeyInheritanceTest, AMovedSeriesInheritsByContent) {
    // The calendar now reports the series under E2; E1's occurrences vanished.
    CalendarSourceEvents events;
    // The extra hour gives the events other starts than the shadows. Content leaves out start and
    // end, so it still agrees, and the occurrences then pair up by nearness.
    for (const double day : {0, 7, 14})
        events.push_back(recurring("E2", day * oneDay + hour));
    Shadows shadows;
    for (const double day : {0, 7, 14})
        shadows.push_back(shadowOf("E1", day * oneDay));
    OccurrenceKeyMap expected;
    for (const double day : {0, 7, 14})
        expected[keyOf("E2", day * oneDay + hour)] = keyOf("E1", day * oneDay);
    EXPECT_EQ(keysForRescheduledEvents(events, shadows, {}, true), expected);
    EXPECT_TRUE(keysForRescheduledEvents(events, shadows, {}, false).empty());

    // Another calendar, or other content, does not count.
    CalendarSourceEvents retitled;
    for (CalendarSourceEvent event : events) {
        // Changing the title alone changes the content text, which is enough to break the link
        // between the two series.
        event.title = "Doctor";
        retitled.push_back(std::move(event));
    }
    EXPECT_TRUE(keysForRescheduledEvents(retitled, shadows, {}, true).empty());
    Shadows elsewhere;
    for (const double day : {0, 7, 14})
        elsewhere.push_back(shadowOf(sourceEvent("E1", day * oneDay, "C9")));
    EXPECT_TRUE(keysForRescheduledEvents(events, elsewhere, {}, true).empty());
}

// The content of E3 fits E1 and E2 equally well. Choosing one of them could join unrelated series,
// so nothing is inherited.
TEST(EventMirrorKeyInheritanceTest, ContentFromTwoVanishedSeriesGivesNothing) {
    CalendarSourceEvents events{recurring("E3", hour), recurring("E3", 7 * oneDay + hour)};
    const Shadows shadows{shadowOf("E1", 0), shadowOf("E2", 7 * oneDay)};
    EXPECT_TRUE(keysForRescheduledEvents(events, shadows, {}, true).empty());
}

TEST(EventMirrorKeyInheritanceTest, ABusyOnlyMirrorHasNoContentToMatch) {
    const CalendarSourceEvents events{recurring("E2", hour), recurring("E2", 7 * oneDay + hour)};
    const Mirrors mirrors{mirror(keyOf("E1", 0), 0), mirror(keyOf("E1", 7 * oneDay), 7 * oneDay)};
    // This is the control: with the fixture's visibility both occurrences inherit by content, so
    // the empty result below comes from the visibility alone.
    EXPECT_EQ(keysForRescheduledEvents(events, {}, mirrors, true).size(), 2u);
    Mirrors busyOnly;
    for (const auto& stored : mirrors) {
        // The stored pointers are to const mirrors, so a copy is changed and the mirrors used
        // above stay as they were.
        auto copy = std::make_shared<EventMirror>(*stored);
        copy->visibilityRawValue = "busyOnly";
        busyOnly.push_back(copy);
    }
    EXPECT_TRUE(keysForRescheduledEvents(events, {}, busyOnly, true).empty());
}

TEST(EventMirrorKeyInheritanceTest, WhatCountsAsStored) {
    const CalendarSourceEvent moved = sourceEvent("E1", 14 * hour);
    const std::string oldKey = keyOf("E1", 10 * hour);

    // A shadow with an empty event identifier still makes its key a stored one.
    const Shadows blank{shadowOf(sourceEvent("E1", 10 * hour)), shadow(occurrenceKey(moved), "", 14 * hour)};
    EXPECT_TRUE(keysForRescheduledEvents({moved}, blank, {}, true).empty());

    // Tombstones and deleted mirrors are neither stored keys nor name-book entries.
    const auto before = shadowOf(sourceEvent("E1", 10 * hour));
    const auto after = shadowOf(moved);
    const Shadows tombstoned{before, after};
    // The list shares its objects with before and after, so setting a flag here also changes what
    // the next call sees. With after gone, the moved event is no longer stored and inherits from
    // before.
    after->isTombstone = true;
    EXPECT_EQ(keysForRescheduledEvents({moved}, tombstoned, {}, true),
              (OccurrenceKeyMap{{occurrenceKey(moved), oldKey}}));
    before->isTombstone = true;
    EXPECT_TRUE(keysForRescheduledEvents({moved}, tombstoned, {}, true).empty());
    const auto deletedMirror = mirror(oldKey, 10 * hour);
    deletedMirror->deletedAt = test_support::unixDate(0);
    EXPECT_TRUE(keysForRescheduledEvents({moved}, {}, {deletedMirror}, true).empty());

    // An event without an event identifier never inherits, not even by content.
    CalendarSourceEvent anonymous = recurring("E2", hour);
    const Shadows vanished{shadowOf("E1", 0)};
    // With an identifier the event inherits by content, which shows that clearing the identifier
    // is what stops it below.
    EXPECT_EQ(keysForRescheduledEvents({anonymous}, vanished, {}, true).size(), 1u);
    anonymous.eventIdentifier.clear();
    EXPECT_TRUE(keysForRescheduledEvents({anonymous}, vanished, {}, true).empty());
}

// A key is read from both ends: it must begin with the mirror's calendar and a colon, and end with
// a colon and a whole number. What lies between is the event identifier, which may hold colons but
// may not be empty, so C1:a:b:100 gives a:b. A key that fails gives no entry at all.
TEST(EventMirrorKeyInheritanceTest, NameBookReadsMirrorKeysAsOccurrenceKeys) {
    struct Case {
        const char* mirrorKey;
        std::optional<std::string> eventIdentifier;
    };
    const Case cases[] = {
        {"C1:E1:100", "E1"},         {"C1:a:b:100", "a:b"},      {"C1:E1:+100", "E1"},
        {"C2:E1:100", std::nullopt}, {"C1:E1:1x", std::nullopt}, {"C1:E1:", std::nullopt},
        {"C1:100", std::nullopt},    {"C1::100", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirrorKey);
        const std::vector<NameBookEntry> book = nameBook({}, {mirror(c.mirrorKey, 100)});
        ASSERT_EQ(book.size(), c.eventIdentifier ? 1u : 0u);
        if (c.eventIdentifier) {
            EXPECT_EQ(book[0].occurrence, (OccurrenceID{{"C1", *c.eventIdentifier}, 100}));
        }
    }
}

// Entries come out in key order with one for each key. Where a shadow and a mirror share a key the
// shadow is used, so the twin's epoch 99 does not appear, and of the two shadows for C1:S:5 the
// second is kept.
TEST(EventMirrorKeyInheritanceTest, NameBookEntries) {
    auto full = mirror("C1:M:5", 5);
    full->location = "Room";
    auto unknownVisibility = mirror("C1:U:5", 5);
    // A visibility value that is not recognised is treated like full details, so this mirror does
    // get content.
    unknownVisibility->visibilityRawValue = "everything";
    auto titled = mirror("C1:T:5", 5);
    titled->visibilityRawValue = "titleAndLocation";
    auto hidden = mirror("C1:H:5", 5);
    hidden->visibilityRawValue = "hidden";
    auto shadowedTwin = mirror("C1:S:5", 99);
    const Shadows shadows{shadow("C1:S:5", "S", 5, "S|C1|5|6|Walk|||"),
                          shadow("C1:S:5", "S", 6, "S|C1|6|7|Run|||"),
                          shadow("C1:Z:5", "Z", 5, "not a fingerprint")};
    const std::vector<NameBookEntry> book =
        nameBook(shadows, {full, unknownVisibility, titled, hidden, shadowedTwin});
    // An entry without content can still be matched by occurrence. Content is absent for limited
    // visibility and for a fingerprint that cannot be read.
    const std::vector<NameBookEntry> expected{
        {"C1:H:5", {{"C1", "H"}, 5}, std::nullopt}, {"C1:M:5", {{"C1", "M"}, 5}, "Dentist|Room||"},
        {"C1:S:5", {{"C1", "S"}, 6}, "Run|||"},     {"C1:T:5", {{"C1", "T"}, 5}, std::nullopt},
        {"C1:U:5", {{"C1", "U"}, 5}, "Dentist|||"}, {"C1:Z:5", {{"C1", "Z"}, 5}, std::nullopt},
    };
    EXPECT_EQ(book, expected);
}

// Equal values count once, so two equal epochs have no spacing rather than a spacing of zero. The
// input need not be sorted: 10, 1, 10, 4, 20 becomes 1, 4, 10, 20 with gaps 3, 6 and 10.
TEST(EventMirrorKeyInheritanceTest, SmallestSpacing) {
    EXPECT_EQ(smallestSpacing({}), std::nullopt);
    EXPECT_EQ(smallestSpacing({5, 5}), std::nullopt);
    EXPECT_EQ(smallestSpacing({10, 1, 10, 4, 20}), 3);
}

} // namespace
} // namespace tandri
