/*
 * Pins the geometry of the day timeline: lanes, event blocks, hour labels, grid lines and the line
 * of the current time. Each test fills an input for one day, has the layout made from it and
 * compares plain frames, so no view is involved. One minute is one point high, and vertical
 * positions count from the first visible hour, which is 8 unless an event or the current time
 * needs an earlier one. With that hour at 8 the body is 960 points high, and 10:00 lies at 120.
 */
#include "Tandri/Views/Calendar/DayTimelineLayout.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"
#include "Tandri/Settings/KovaltStrings.h"

using platform::Date;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// A past Wednesday, 11 March 2026, on a 390-point screen, unless a test says otherwise.
class DayTimelineLayoutTest : public CalendarViewFixture {
protected:
    Date hour(int h, int minute = 0) const { return at(2026, 3, 11, h, minute); }
    DayTimelineInput input() const {
        DayTimelineInput value;
        value.dayStart = at(2026, 3, 11);
        value.availableWidth = 390;
        // Nine days after the shown day, so by default the current time neither lowers the start
        // hour nor adds a line.
        value.now = at(2026, 3, 20, 12);
        return value;
    }
    DayTimelineLayout layout(const DayTimelineInput& value) const {
        return DayTimelineLayout::make(value, *calendar);
    }
    // The lane depends on the list an event is put in and not on its owner, so tests also use
    // these for the partner's lane.
    std::shared_ptr<EventMirror> mine(const std::string& id, Date start, Date end,
                                      bool allDay = false) const {
        return sampleMirror(id, "_me", start, end, "Mine", allDay);
    }
};

// Of the available width 24 points are margin, and 52 of the rest do not belong to the lanes. For
// 390 that gives (366 - 52) / 2 = 157. For 300 it would give 112, which is raised to 138, and the
// content becomes 2 * 138 + 52 = 328, wider than the screen.
TEST_F(DayTimelineLayoutTest, LanesShareTheWidthButNeverGoBelow138) {
    struct Case {
        double availableWidth, laneWidth, contentWidth;
    };
    const Case cases[] = {{390, 157, 366}, {300, 138, 328}, {0, 138, 328}, {1000, 462, 976}};
    for (const auto& c : cases) {
        DayTimelineInput value = input();
        value.availableWidth = c.availableWidth;
        const auto result = layout(value);
        EXPECT_EQ(result.laneWidth, c.laneWidth) << c.availableWidth;
        EXPECT_EQ(result.contentWidth, c.contentWidth) << c.availableWidth;
    }
}

// The style follows the minutes drawn, with 44 as the first regular height and 43 still compact.
// Times are cut to the day, raised to at least 15 minutes and then to 18 points. An event at 23:50
// would start at 950 and end at 968, so it moves up to 942 to end at 960.
TEST_F(DayTimelineLayoutTest, LaneBlocksTakeTheirHeightAndStyleFromTheirMinutes) {
    struct Case {
        const char* name;
        Date start, end;
        bool allDay;
        double y, height;
        DayTimelineBlockStyle style;
    };
    using enum DayTimelineBlockStyle;
    const Case cases[] = {
        {"09:00-10:00", hour(9), hour(10), false, 60, 60, regular},
        {"09:00-09:30", hour(9), hour(9, 30), false, 60, 30, compact},
        {"09:00-09:10 raised to 15 minutes, then 18 points", hour(9), hour(9, 10), false, 60, 18, singleLine},
        {"09:00-09:43", hour(9), hour(9, 43), false, 60, 43, compact},
        {"09:00-09:44", hour(9), hour(9, 44), false, 60, 44, regular},
        {"23:50-00:40 cut at the day end, pulled inside", hour(23, 50), at(2026, 3, 12, 0, 40), false, 942,
         18, singleLine},
        {"inverted 10:00-09:00 draws 15 minutes", hour(10), hour(9), false, 120, 18, singleLine},
        {"all-day at the top, one hour", at(2026, 3, 11), at(2026, 3, 12), true, 0, 60, regular},
        {"far in the future stays inside the body", Date{1e15}, Date{2e15}, false, 942, 18, singleLine},
    };
    for (const auto& c : cases) {
        DayTimelineInput value = input();
        value.myEvents = {mine("e", c.start, c.end, c.allDay),
                          mine("anchor", hour(8), hour(8, 30))}; // holds the start hour at 8
        const auto result = layout(value);
        ASSERT_EQ(result.visibleStartHour, 8) << c.name;
        // Blocks keep the order of the input, so the front one is the tested event even though the
        // anchor starts earlier.
        const auto& block = result.myBlocks.front();
        // The block is 4 points inside its lane on either side: 157 - 8 = 149.
        EXPECT_EQ(block.frame, (DayTimelineFrame{4, c.y, 149, c.height})) << c.name;
        EXPECT_EQ(block.style, c.style) << c.name;
        EXPECT_FALSE(block.isNarrowed) << c.name;
    }
}

// A block that overlaps a joint event gives up the inner half of its lane. Of its 149 points, 8
// are a gap and the rest is halved, so 70.5 remain. The own lane keeps them at x 4, the partner
// lane at 4 + 149 - 70.5 = 82.5. The event from 12:00 meets no joint event and keeps its full
// width.
TEST_F(DayTimelineLayoutTest, NarrowedBlocksKeepTheOuterHalfOfTheirLane) {
    struct Case {
        double availableWidth;
        bool partnerLane;
        double x, width;
    };
    const Case cases[] = {
        {390, false, 4, 70.5}, {390, true, 82.5, 70.5}, {300, false, 4, 61}, {300, true, 73, 61}};
    for (const auto& c : cases) {
        DayTimelineInput value = input();
        value.availableWidth = c.availableWidth;
        std::vector<std::shared_ptr<EventMirror>> events{mine("e", hour(10), hour(11)),
                                                         mine("free", hour(12), hour(13))};
        if (c.partnerLane)
            value.partnerEvents = events;
        else
            value.myEvents = events;
        value.jointEvents = {sampleJoint("j", hour(10, 30), hour(11, 30))};
        const auto result = layout(value);
        const auto& blocks = c.partnerLane ? result.partnerBlocks : result.myBlocks;
        EXPECT_TRUE(blocks[0].isNarrowed);
        EXPECT_EQ(blocks[0].frame.x, c.x) << c.availableWidth << c.partnerLane;
        EXPECT_EQ(blocks[0].frame.width, c.width) << c.availableWidth << c.partnerLane;
        EXPECT_FALSE(blocks[1].isNarrowed);
    }
}

// Joint blocks span both lanes from x 50 to 358 and give way only where a lane block was narrowed
// for them. With an own overlap the left edge moves to 128.5, which leaves 229.5. Joint events
// that overlap each other split the 308 points into columns with gaps of 4: three columns are (308
// - 8) / 3 = 100 wide and start 104 apart.
TEST_F(DayTimelineLayoutTest, JointBlocksLeaveTheYieldedHalvesAndShareColumns) {
    struct Case {
        const char* name;
        std::vector<JointScheduleEvent> joint;
        std::vector<std::shared_ptr<EventMirror>> mineEvents;
        std::vector<DayTimelineFrame> frames;
        std::vector<DayTimelineBlockStyle> styles;
    };
    using enum DayTimelineBlockStyle;
    const Case cases[] = {
        {"own overlap only: from the own lane's middle to 8 before the partner lane's edge",
         {sampleJoint("j", hour(10), hour(11))},
         {mine("m", hour(10, 30), hour(11, 30))},
         {{128.5, 120, 229.5, 60}},
         {regular}},
        {"no yields: both lanes",
         {sampleJoint("j", hour(10), hour(11))},
         {},
         {{50, 120, 308, 60}},
         {regular}},
        {"three mutual joints: W 104",
         {sampleJoint("a", hour(10), hour(12)), sampleJoint("b", hour(10), hour(12)),
          sampleJoint("c", hour(11), hour(12))},
         {},
         {{50, 120, 100, 120}, {154, 120, 100, 120}, {258, 180, 100, 60}},
         {regular, regular, regular}},
        {"5 minutes: 18 points",
         {sampleJoint("j", hour(10), hour(10, 5))},
         {},
         {{50, 120, 308, 18}},
         {singleLine}},
        {"23:50-00:20 ends at the body's bottom",
         {sampleJoint("j", hour(23, 50), at(2026, 3, 12, 0, 20))},
         {mine("m", hour(8), hour(8, 30))},
         {{50, 942, 308, 18}},
         {singleLine}},
        {"inverted times draw 15 minutes",
         {sampleJoint("j", hour(10), hour(9))},
         {},
         {{50, 120, 308, 18}},
         {singleLine}},
    };
    for (const auto& c : cases) {
        DayTimelineInput value = input();
        value.jointEvents = c.joint;
        value.myEvents = c.mineEvents;
        const auto result = layout(value);
        // Stops here on a wrong count, since the loop indexes both lists by the expected one.
        ASSERT_EQ(result.jointBlocks.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(result.jointBlocks[i].frame, c.frames[i]) << c.name << " " << i;
            EXPECT_EQ(result.jointBlocks[i].style, c.styles[i]) << c.name << " " << i;
        }
    }
}

// The first visible hour is the earliest of 8, the first timed event's hour and, today, the
// current hour; all-day events do not count. The initial target lies half an hour before the first
// event, so 11:00 gives 630 - 480 = 150, and it never goes above the body. Opening the night band
// shows the day from midnight but leaves the collapsed hour at 8, which moves the target for 08:00
// to 480.
TEST_F(DayTimelineLayoutTest, StartHourNightBandAndInitialTarget) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<EventMirror>> mineEvents;
        std::optional<Date> today; // the current time, on the shown day
        bool nightExpanded;
        int visibleStartHour, collapsedStartHour;
        double initialTargetY;
    };
    const Case cases[] = {
        {"past day without events", {}, std::nullopt, false, 8, 8, 0},
        {"today 06:20, first event 09:00: target above the body shows at the top",
         {mine("m", hour(9), hour(10))},
         hour(6, 20),
         false,
         6,
         6,
         0},
        {"from the evening before to 01:00",
         {mine("m", at(2026, 3, 10, 20), hour(1))},
         std::nullopt,
         false,
         0,
         0,
         0},
        {"starts at dayStart", {mine("m", hour(0), hour(1))}, std::nullopt, false, 0, 0, 0},
        {"all-day only", {mine("m", hour(0), at(2026, 3, 12), true)}, std::nullopt, false, 8, 8, 0},
        {"first at 00:30", {mine("m", hour(0, 30), hour(1))}, std::nullopt, false, 0, 0, 0},
        {"first at 11:00: half an hour before",
         {mine("m", hour(11), hour(12))},
         std::nullopt,
         false,
         8,
         8,
         150},
        {"band open", {}, std::nullopt, true, 0, 8, 480},
    };
    for (const auto& c : cases) {
        DayTimelineInput value = input();
        value.myEvents = c.mineEvents;
        value.isNightExpanded = c.nightExpanded;
        if (c.today)
            value.now = *c.today;
        const auto result = layout(value);
        EXPECT_EQ(result.visibleStartHour, c.visibleStartHour) << c.name;
        EXPECT_EQ(result.collapsedStartHour, c.collapsedStartHour) << c.name;
        // Follows the collapsed hour, so the band is still there while it is open.
        EXPECT_EQ(result.hasNightBand, c.collapsedStartHour >= 1) << c.name;
        EXPECT_EQ(result.offsetY, c.visibleStartHour * 60.0) << c.name;
        EXPECT_EQ(result.visibleHeight, 1440 - c.visibleStartHour * 60.0) << c.name;
        EXPECT_EQ(result.initialTargetY, c.initialTargetY) << c.name;
    }
    // The hour passed in is the end of the free slot and is padded to two digits.
    EXPECT_EQ(KovaltStrings{AppLanguage::english}.bothFreeSlot(8), "00:00 – 08:00 · Both free");
    EXPECT_EQ(KovaltStrings{AppLanguage::chinese}.bothFreeSlot(6), "00:00 – 06:00 · 双方都空闲");
}

TEST_F(DayTimelineLayoutTest, RailGridAndNowLineSitBelowTheHiddenHours) {
    DayTimelineInput value = input();
    value.now = hour(13, 30);
    const auto result = layout(value);
    ASSERT_EQ(result.visibleStartHour, 8);
    // Hours 8 to 23 have labels, but the grid starts at 9, because the first hour is the top edge
    // itself.
    ASSERT_EQ(result.railLabels.size(), 16u);
    EXPECT_EQ(result.railLabels[0].hour, 8);
    EXPECT_EQ(result.railLabels[0].frame.y, 0);
    // A label starts 7 points above its hour, at 60 - 7 = 53. The first one would start at -7 and
    // is held at 0.
    EXPECT_EQ(result.railLabels[1].frame.y, 53);
    ASSERT_EQ(result.gridLines.size(), 15u);
    EXPECT_EQ(result.gridLines[0].hour, 9);
    EXPECT_EQ(result.gridLines[0].frame, (DayTimelineFrame{46, 60, 320, 1}));
    ASSERT_TRUE(result.nowLine);
    EXPECT_EQ(result.nowLine->date, hour(13, 30));
    EXPECT_EQ(result.nowLine->line, (DayTimelineFrame{42, 329, 324, 2})); // 810 from dayStart, less 8 hours
    // Line and chip are both centred on 330: the line is 2 points high and starts at 329, the chip
    // is 18 high and starts at 321.
    EXPECT_EQ(result.nowLine->chip, (DayTimelineFrame{-2, 321, 42, 18}));

    // The chip over the first shown hour's label (06:00 at the top, the chip from 11 points down): that label
    // goes, the next one stays.
    value.now = hour(6, 20);
    const auto early = layout(value);
    ASSERT_EQ(early.visibleStartHour, 6);
    ASSERT_TRUE(early.nowLine);
    EXPECT_EQ(early.nowLine->chip.y, 11);
    ASSERT_FALSE(early.railLabels.empty());
    EXPECT_EQ(early.railLabels[0].hour, 7);
    // Hours 6 to 23 would make 18 labels, less the one under the chip.
    EXPECT_EQ(early.railLabels.size(), 17u);

    value.isNightExpanded = false;
    value.myEvents = {mine("m", hour(7), hour(8))};
    // The hour alone must not bring up the line; the date has to be the shown day.
    value.now = at(2026, 3, 12, 6);
    EXPECT_FALSE(layout(value).nowLine) << "another day";
}

TEST_F(DayTimelineLayoutTest, FocusAndScrollAnchorsOfJointEvents) {
    DayTimelineInput value = input();
    value.jointEvents = {sampleJoint("a", hour(10), hour(11)), sampleJoint("b", hour(12), hour(13)),
                         sampleJoint("early", at(2026, 3, 10, 22), hour(9))};
    value.focusedJointEventID = "b";
    const auto result = layout(value);
    ASSERT_EQ(result.visibleStartHour, 0); // the evening event reaches back
    EXPECT_FALSE(result.jointBlocks[0].isFocused);
    EXPECT_TRUE(result.jointBlocks[1].isFocused);
    EXPECT_EQ(result.jointBlocks[0].anchorY, 600);
    EXPECT_EQ(result.jointBlocks[2].anchorY, 0);

    // An identifier that matches no event is no error; it just leaves every block without focus.
    value.focusedJointEventID = "none-of-these";
    for (const auto& block : layout(value).jointBlocks)
        EXPECT_FALSE(block.isFocused);
}

// A load of overlapping and inverted events. The joint ones start 10 seconds apart from 12:00 and
// all end at 13:00, so from index 361 on the start lies after the end, and those still need a
// frame inside the body.
TEST_F(DayTimelineLayoutTest, TwoThousandEventsOfOneDayAllGetFramesInsideTheBody) {
    DayTimelineInput value = input();
    for (int i = 0; i < 2000; ++i) {
        value.myEvents.push_back(mine("m" + std::to_string(i), hour(9).addingSeconds(i * 20), hour(10)));
        value.partnerEvents.push_back(mine("p" + std::to_string(i), hour(9).addingSeconds(i * 20), hour(18)));
        value.jointEvents.push_back(
            sampleJoint("j" + std::to_string(i), hour(12).addingSeconds(i * 10), hour(13)));
    }
    const auto result = layout(value);
    ASSERT_EQ(result.jointBlocks.size(), 2000u);
    // The first own event ends at 10:00, before any joint event begins, while the partner's first
    // runs until 18:00 and overlaps them.
    EXPECT_FALSE(result.myBlocks.front().isNarrowed);
    EXPECT_TRUE(result.partnerBlocks.front().isNarrowed);
    for (const auto& block : result.jointBlocks) {
        EXPECT_GE(block.frame.y, 0);
        EXPECT_LE(block.frame.y + block.frame.height, result.visibleHeight);
    }
}

} // namespace
