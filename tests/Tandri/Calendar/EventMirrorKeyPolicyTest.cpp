/*
 * Pins the text formats that identify calendar events and the helpers that read or group them. A
 * fingerprint joins identifier, calendar, start, end and content, and contentFromFingerprint takes
 * the content back out of it. An occurrence key joins calendar, identifier and occurrence start,
 * and is borrowed from the event when the event already carries one. The expected strings are
 * written out in full, because stored keys and fingerprints are compared with newly made ones and
 * a change of format would make them differ.
 */
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Calendar/OccurrenceKeyTexts.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace EventMirrorKeyPolicy;
using test_support::sourceEvent;
using test_support::unixDate;

// The occurrence start is separate from the start, so that a case can show which of the two goes
// into the key and which into the fingerprint.
CalendarSourceEvent bareEvent(const std::string& eventIdentifier, double start, double end,
                              double occurrenceStart) {
    CalendarSourceEvent event = sourceEvent(eventIdentifier, start, "C");
    event.title = "T";
    event.endDate = unixDate(end);
    event.occurrenceStartDate = unixDate(occurrenceStart);
    return event;
}

// Without an event identifier the fingerprint takes its place in the key, so such an event gets a
// new key whenever its times or texts change. Times are rounded to whole seconds, halves away from
// zero: 1.5 becomes 2, -1.5 becomes -2 and 1.4999 becomes 1.
TEST(EventMirrorKeyPolicyTest, KeysAndFingerprints) {
    struct Case {
        const char* name;
        CalendarSourceEvent event;
        std::string contentText;
        std::string fingerprint;
        std::string occurrenceKey;
    };
    CalendarSourceEvent full = bareEvent("E7", 17, 20, 17);
    full.calendarIdentifier = "A1";
    full.title = "Lunch | team";
    full.location = "Cafe";
    full.notes = "bring: notes";
    full.url = "https://example.com/a?b=c";
    const Case cases[] = {
        {"no location, notes or link", bareEvent("E1", 10, 20, 10), "T|||", "E1|C|10|20|T|||", "C:E1:10"},
        {"texts copied unescaped", full, "Lunch | team|Cafe|bring: notes|https://example.com/a?b=c",
         "E7|A1|17|20|Lunch | team|Cafe|bring: notes|https://example.com/a?b=c", "A1:E7:17"},
        {"empty event identifier", bareEvent("", 10, 20, 10), "T|||", "|C|10|20|T|||", "C:|C|10|20|T|||:10"},
        {"moved occurrence keeps its occurrence start", bareEvent("E1", 500, 600, 10), "T|||",
         "E1|C|500|600|T|||", "C:E1:10"},
        {"half a second rounds away from zero", bareEvent("E1", 1.5, -1.5, 1.4999), "T|||", "E1|C|2|-2|T|||",
         "C:E1:1"},
        {"before 1970", bareEvent("E1", -86400, -86399.5, -86400), "T|||", "E1|C|-86400|-86400|T|||",
         "C:E1:-86400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentText(c.event), c.contentText);
        EXPECT_EQ(fingerprint(c.event), c.fingerprint);
        EXPECT_EQ(occurrenceKey(c.event), c.occurrenceKey);
        // The buffer starts out filled to prove that the key replaces old text and is not appended
        // to it, since callers may reuse one buffer for several events.
        std::string made = "left from another event";
        EXPECT_EQ(occurrenceKey(c.event, made), c.occurrenceKey);
    }
}

// An event read from the store lends its key; the others' keys are made, each in its own text.
TEST(EventMirrorKeyPolicyTest, ACarriedKeyIsLentNotCopied) {
    CalendarSourceEvent read = bareEvent("E1", 10, 20, 10);
    read.readOccurrenceKey.text = "C:E1:10";
    std::string made;
    // Addresses are compared, not texts: the result refers to the event's own string and the
    // buffer stays untouched. Such a reference is valid only while the event, or the buffer for a
    // made key, is alive.
    EXPECT_EQ(&occurrenceKey(read, made), &read.readOccurrenceKey.text);
    EXPECT_TRUE(made.empty());

    const CalendarSourceEvents events{bareEvent("E2", 30, 40, 30), read, bareEvent("E3", 50, 60, 50)};
    const OccurrenceKeyTexts keys(events);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], "C:E2:30");
    // The carried key is the string inside the events list, so that list must outlive keys and
    // must not be changed meanwhile.
    EXPECT_EQ(&keys[1], &events[1].readOccurrenceKey.text);
    EXPECT_EQ(keys[2], "C:E3:50");
}

// The identifier and calendar must match exactly, including case, and both times must be whole
// numbers that fit in 64 signed bits. Everything after the fourth separator is content, further
// separators included. An empty content is still a result, whereas a missing fourth separator
// gives none.
TEST(EventMirrorKeyPolicyTest, ContentFromFingerprint) {
    struct Case {
        const char* fingerprint;
        const char* eventIdentifier;
        const char* calendarIdentifier;
        std::optional<std::string> content;
    };
    const Case cases[] = {
        {"E1|C|10|20|T|||", "E1", "C", "T|||"},
        {"E1|C|10|20|A|B|L|N|U", "E1", "C", "A|B|L|N|U"},
        {"E1|C|+10|-20|T|||", "E1", "C", "T|||"},
        {"E1|C|10|20|", "E1", "C", ""},
        {"|C|10|20|T|||", "", "C", "T|||"},
        {"E2|C|10|20|T|||", "E1", "C", std::nullopt},
        {"E1|D|10|20|T|||", "E1", "C", std::nullopt},
        {"e1|C|10|20|T|||", "E1", "C", std::nullopt},
        {"E1|C||20|T|||", "E1", "C", std::nullopt},
        {"E1|C|10||T|||", "E1", "C", std::nullopt},
        {"E1|C|10a|20|T|||", "E1", "C", std::nullopt},
        {"E1|C|10| 20|T|||", "E1", "C", std::nullopt},
        {"E1|C|+|20|T|||", "E1", "C", std::nullopt},
        {"E1|C|10|20", "E1", "C", std::nullopt},
        {"E1|C|10", "E1", "C", std::nullopt},
        {"E1|C|9223372036854775807|-9223372036854775808|T", "E1", "C", "T"},
        {"E1|C|9223372036854775808|20|T", "E1", "C", std::nullopt},
        {"E1|C|10|-9223372036854775809|T", "E1", "C", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fingerprint);
        EXPECT_EQ(contentFromFingerprint(c.fingerprint, c.eventIdentifier, c.calendarIdentifier), c.content);
    }
}

// The title holds a separator and still survives the round trip, because the content is taken as
// one piece and not split again.
TEST(EventMirrorKeyPolicyTest, ContentFromFingerprintReadsBackWhatFingerprintWrote) {
    CalendarSourceEvent event = bareEvent("E1", 10, 20, 10);
    event.title = "a|b";
    event.notes = "n";
    EXPECT_EQ(contentFromFingerprint(fingerprint(event), "E1", "C"), contentText(event));
}

TEST(EventMirrorKeyPolicyTest, IdentitiesCompareEveryField) {
    const OccurrenceID occurrence{{"C", "E"}, 10};
    EXPECT_NE(occurrence, (OccurrenceID{{"C", "E"}, 11}));
    EXPECT_NE((SeriesID{"C", "E"}), (SeriesID{"C", "e"}));
    // Equal identities must hash alike, or lookups in an unordered container would miss them.
    EXPECT_EQ(std::hash<OccurrenceID>{}(occurrence), std::hash<OccurrenceID>{}(OccurrenceID{{"C", "E"}, 10}));
    // The calendar is compared first and the event identifier only breaks ties, so A with Z comes
    // before B with A.
    EXPECT_TRUE((SeriesID{"A", "Z"}) < (SeriesID{"B", "A"}));
    EXPECT_TRUE((SeriesID{"A", "A"}) < (SeriesID{"A", "B"}));
    EXPECT_FALSE((SeriesID{"A", "B"}) < (SeriesID{"A", "B"}));
    // Text order: upper case before lower case, composed and decomposed alike.
    EXPECT_TRUE((SeriesID{"Z", ""}) < (SeriesID{"a", ""}));
    EXPECT_FALSE((SeriesID{"\u00E9", ""}) < (SeriesID{"e\u0301", ""}));
}

TEST(EventMirrorKeyPolicyTest, GroupsPositionsBySeries) {
    const CalendarSourceEvents events{sourceEvent("A", 0), sourceEvent("B", 1), sourceEvent("A", 2),
                                      sourceEvent("B", 3), sourceEvent("A", 4)};
    const SeriesPositions all = indicesBySeries(events);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(SeriesID{"C1", "A"}), (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(all.at(SeriesID{"C1", "B"}), (std::vector<std::size_t>{1, 3}));
    // The given positions refer to the events list and keep the order in which they were passed:
    // 4, 1, 0 gives 4, 0 for series A, not 0, 4.
    const SeriesPositions some = indicesBySeries({4, 1, 0}, events);
    EXPECT_EQ(some.at(SeriesID{"C1", "A"}), (std::vector<std::size_t>{4, 0}));
    EXPECT_EQ(some.at(SeriesID{"C1", "B"}), (std::vector<std::size_t>{1}));
}

} // namespace
} // namespace tandri
