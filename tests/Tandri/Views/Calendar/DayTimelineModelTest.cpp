/*
 * Checks how one day's events are arranged on the timeline: the columns of joint events, the lanes
 * that give way to them, the hour marks and the line for the current time. Three of the tests run
 * tables of named cases and print the case name on a mismatch. Overlap is strict throughout, so
 * spans that merely touch do not count. The last two tests use larger sets: one has an answer
 * known in advance, the other works its answer out again by comparing the events pair by pair.
 */
#include "Tandri/Views/Calendar/DayTimelineModel.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"

#include <cmath>

using platform::Date;
using namespace tandri;
using namespace tandri::test_support;

namespace {

class DayTimelineModelTest : public CalendarViewFixture {
protected:
    Date hour(int h, int minute = 0) const { return at(2026, 3, 11, h, minute); }
    DayTimelineTimedSpan span(std::string id, Date start, Date end) const {
        return {std::move(id), start, end};
    }
};

// A placement is the event's column and its number of columns. Both come from the events that
// overlap this one event, ordered by start and then by id, so neighbours in a chain can have
// different column counts.
TEST_F(DayTimelineModelTest, JointPlacementsArePerEvent) {
    using Placements = std::unordered_map<std::string, DayTimelineJointPlacement>;
    struct Case {
        const char* name;
        std::vector<JointScheduleEvent> events;
        Placements expected;
    };
    // In the chain, A meets B, B meets A and C, and C meets B but not A: B is second of three,
    // while C is second of two. A zero-length or inverted event does not overlap itself. X
    // therefore counts Z and gets two columns, but Z finds just X, is missing from its own list
    // and falls back to column 0 of 1. Comparisons with NaN are false, so "n" overlaps nothing and
    // does not widen "a" either.
    const Case cases[] = {
        {"touching events do not overlap",
         {sampleJoint("a", hour(10), hour(11)), sampleJoint("b", hour(11), hour(12))},
         {{"a", {0, 1}}, {"b", {0, 1}}}},
        {"equal starts order by id",
         {sampleJoint("y", hour(10), hour(11)), sampleJoint("x", hour(10), hour(11))},
         {{"x", {0, 2}}, {"y", {1, 2}}}},
        {"chain: B column 1 of 3",
         {sampleJoint("C", hour(11, 30), hour(13)), sampleJoint("A", hour(9), hour(11)),
          sampleJoint("B", hour(10), hour(12))},
         {{"A", {0, 2}}, {"B", {1, 3}}, {"C", {1, 2}}}},
        {"zero length inside another",
         {sampleJoint("X", hour(9), hour(11)), sampleJoint("Z", hour(10), hour(10))},
         {{"X", {0, 2}}, {"Z", {0, 1}}}},
        {"inverted inside another",
         {sampleJoint("X", hour(9), hour(11)), sampleJoint("I", hour(10, 30), hour(10))},
         {{"X", {0, 2}}, {"I", {0, 1}}}},
        {"three mutual",
         {sampleJoint("1", hour(9), hour(12)), sampleJoint("2", hour(10), hour(12)),
          sampleJoint("3", hour(11), hour(12))},
         {{"1", {0, 3}}, {"2", {1, 3}}, {"3", {2, 3}}}},
        {"an all-day event places by its own dates",
         {sampleJoint("day", at(2026, 3, 11), at(2026, 3, 12), "Trip", true),
          sampleJoint("t", hour(15), hour(16))},
         {{"day", {0, 2}}, {"t", {1, 2}}}},
        {"a NaN date stands alone",
         {sampleJoint("n", Date{std::nan("")}, hour(11)), sampleJoint("a", hour(10), hour(11))},
         {{"n", {0, 1}}, {"a", {0, 1}}}},
        {"empty", {}, {}},
    };
    // Comparing whole maps also catches a missing or surplus id, and the order in which the map
    // stores its entries does not matter.
    for (const auto& c : cases)
        EXPECT_EQ(jointEventPlacements(c.events), c.expected) << c.name;
}

TEST_F(DayTimelineModelTest, LaneYieldsAndNarrowingFollowStrictOverlap) {
    const Date dayStart = at(2026, 3, 11);
    // An all-day event is turned into a span over the first hour of the day, 00:00 to 01:00,
    // whatever its own end is. The overlap checks below see that hour and not the full day.
    const auto allDayJoint =
        DayTimelineTimedSpan::forEvent("allday", dayStart, at(2026, 3, 12), true, dayStart);
    EXPECT_EQ(allDayJoint, span("allday", dayStart, at(2026, 3, 11, 1)));
    const auto joint = span("j", hour(10), hour(11));
    const auto mineTouching = span("touch", hour(11), hour(12));
    const auto mineOverlapping = span("over", hour(10, 30), hour(11, 30));
    const auto fromEvening = span("evening", at(2026, 3, 10, 22), at(2026, 3, 11, 0, 30));
    const auto nineToTen = span("nine", hour(9), hour(10));

    struct Case {
        const char* name;
        DayTimelineTimedSpan joint;
        std::vector<DayTimelineTimedSpan> mine, partner;
        DayTimelineJointSpan expected;
    };
    // The first flag of the result tells whether one of my events overlaps the joint span, the
    // second whether one of the partner's does. The all-day joint event occupies 00:00 to 01:00,
    // so it misses the 09:00 event but meets the one that began the evening before and runs until
    // 00:30.
    const Case cases[] = {
        {"no lane event overlaps", joint, {mineTouching}, {nineToTen}, {false, false}},
        {"own overlap only", joint, {mineTouching, mineOverlapping}, {}, {true, false}},
        {"both lanes", joint, {mineOverlapping}, {mineOverlapping}, {true, true}},
        {"all-day joint vs 09:00", allDayJoint, {nineToTen}, {}, {false, false}},
        {"all-day joint vs the evening before", allDayJoint, {fromEvening}, {}, {true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jointSpanLaneYields({c.joint}, c.mine, c.partner).at(c.joint.id), c.expected) << c.name;

    const auto allDayOwn =
        DayTimelineTimedSpan::forEvent("ownday", dayStart, at(2026, 3, 12), true, dayStart);
    // "over" meets the joint span at 10:30. "ownday" (00:00 to 01:00) and "evening" (until 00:30)
    // both meet "early", which starts at 00:15. "touch" starts exactly when the joint span ends
    // and is left out.
    EXPECT_EQ(spanIDsOverlappingAny({mineTouching, mineOverlapping, allDayOwn, fromEvening},
                                    {joint, span("early", hour(0, 15), hour(0, 45))}),
              (std::unordered_set<std::string>{"over", "ownday", "evening"}));
    EXPECT_TRUE(spanIDsOverlappingAny({}, {joint}).empty());
    EXPECT_TRUE(spanIDsOverlappingAny({joint}, {}).empty());
    EXPECT_TRUE(jointSpanLaneYields({}, {joint}, {joint}).empty());
}

TEST_F(DayTimelineModelTest, HourMarksAndNowIndicator) {
    // With 60 points to the hour, the last mark is at 23 * 60 = 1380. There is no mark for the end
    // of the day at 1440.
    const auto marks = dayTimelineHourMarks(60);
    ASSERT_EQ(marks.size(), 24u);
    EXPECT_EQ(marks.front(), (DayTimelineHourMark{0, 0}));
    EXPECT_EQ(marks.back(), (DayTimelineHourMark{23, 1380}));

    // This day has no clock change, so 13.5 hours after its start is 13:30 on the clock, drawn at
    // 13.5 * 60 = 810.
    const Date dayStart = at(2026, 3, 11);
    const Date longDay = at(2026, 10, 25); // Berlin's clocks go back: 25 hours
    struct Case {
        const char* name;
        Date now;
        Date dayStart;
        std::optional<double> y;
    };
    // The day includes its start but not its end, so the next midnight has no indicator. On the
    // 25-hour day, 24.5 elapsed hours would come to 1470; the expected 1440 is the full height of
    // 24 hours, where the line stops.
    const Case cases[] = {
        {"13:30", dayStart.addingSeconds(13.5 * 3600), dayStart, 810},
        {"at dayStart", dayStart, dayStart, 0},
        {"at the day's end", at(2026, 3, 12), dayStart, std::nullopt},
        {"before the day", dayStart.addingSeconds(-1), dayStart, std::nullopt},
        {"fraction of a minute kept", dayStart.addingSeconds(90), dayStart, 1.5},
        {"last hour of a 25-hour day", longDay.addingSeconds(24.5 * 3600), longDay, 1440},
    };
    for (const auto& c : cases) {
        const auto indicator = dayTimelineNowIndicator(c.now, c.dayStart, 60, *calendar);
        // Stops at a mismatch, so that c.y surely holds a value when it is read below.
        ASSERT_EQ(indicator.has_value(), c.y.has_value()) << c.name;
        if (indicator) {
            EXPECT_EQ(*indicator, (DayTimelineNowIndicator{*c.y, c.now})) << c.name;
        }
    }
}

TEST_F(DayTimelineModelTest, TwoThousandJointEventsOfOneDayPlaceWithoutPairwiseWork) {
    // Every event overlaps every other: a pairwise scan would make four million
    // tests; the answer must still be exact.
    std::vector<JointScheduleEvent> events;
    constexpr int count = 2000;
    // The starts are one second apart and span about 33 minutes, while the common end is hours
    // later, so all the events overlap. Ordered by start, event i gets column i of 2000.
    for (int i = 0; i < count; ++i)
        events.push_back(sampleJoint("e" + std::to_string(10000 + i), hour(8).addingSeconds(i), hour(20)));
    const auto placements = jointEventPlacements(events);
    ASSERT_EQ(placements.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(placements.at("e10000"), (DayTimelineJointPlacement{0, count}));
    EXPECT_EQ(placements.at("e11999"), (DayTimelineJointPlacement{count - 1, count}));
}

TEST_F(DayTimelineModelTest, PlacementsMatchThePairwiseDefinitionOnMixedIntervals) {
    // Starts and ends on a coarse quarter-hour grid so that ties, touching,
    // zero-length and inverted intervals all occur.
    std::vector<JointScheduleEvent> events;
    // The fixed seed gives the same events on each run. Unsigned overflow wraps by definition, and
    // the shift drops the low bits, which repeat after short periods in a generator of this kind.
    unsigned seed = 7;
    const auto next = [&seed](unsigned limit) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % limit;
    };
    for (int i = 0; i < 60; ++i) {
        const Date start = hour(8).addingSeconds(900.0 * next(16));
        const Date end = hour(8).addingSeconds(900.0 * next(16));
        // The random number in front makes the id order differ from the order of insertion, so
        // ties on the start really test the id. The index at the end keeps the ids unique, as the
        // lookup by id below needs.
        events.push_back(
            sampleJoint("id" + std::to_string(next(1000)) + "-" + std::to_string(i), start, end));
    }
    std::vector<JointScheduleEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.startDate != b.startDate ? a.startDate < b.startDate : a.id < b.id;
    });
    const auto placements = jointEventPlacements(events);
    for (const auto& event : sorted) {
        // Going through the sorted list keeps the cluster in column order, so an event's position
        // in it is its expected column. The event itself is included if its end is after its
        // start.
        std::vector<std::string> cluster;
        for (const auto& other : sorted)
            if (timedSpansOverlap({other.startDate, other.endDate}, {event.startDate, event.endDate}))
                cluster.push_back(other.id);
        const auto own = std::find(cluster.begin(), cluster.end(), event.id);
        // An event missing from its own cluster gets column 0, and an empty cluster still counts
        // as one column.
        const DayTimelineJointPlacement expected{
            own == cluster.end() ? 0 : static_cast<int>(own - cluster.begin()),
            std::max(1, static_cast<int>(cluster.size()))};
        EXPECT_EQ(placements.at(event.id), expected) << event.id;
    }
}

} // namespace
