/*
 * Checks the seven days of a week strip and the flags each day takes from three lists of
 * intervals: the member's own, the partner's and the joint ones. The tests call makeWeek directly
 * and compare days by value, by index or by day number. One test replaces the fixture's calendar
 * to cover weeks that start on Sunday.
 */
#include "Tandri/Views/Calendar/WeekStripDay.h"

#include "CalendarViewFixture.h"

using platform::DateInterval;
using tandri::WeekStripDay;

namespace {

class WeekStripDayTest : public CalendarViewFixture {};

TEST_F(WeekStripDayTest, EveryDateOfAWeekGivesTheSameSevenDaysFromTheFirstWeekday) {
    // Weekday 2 is Monday and 1 is Sunday, so the week around Wednesday 11 March starts on the 9th
    // in the first round and on the 8th in the second.
    for (const int firstWeekday : {2, 1}) {
        calendar = std::make_shared<const platform::Calendar>(berlin(firstWeekday));
        // Monday 9 March 2026 ... Sunday 15 March 2026
        const auto reference = WeekStripDay::makeWeek(at(2026, 3, 11, 13), {}, {}, {}, *calendar);
        ASSERT_EQ(reference.size(), 7u);
        EXPECT_EQ(reference.front().date, firstWeekday == 2 ? at(2026, 3, 9) : at(2026, 3, 8));
        EXPECT_EQ(calendar->components(reference.front().date).weekday, firstWeekday);
        const int firstDay = firstWeekday == 2 ? 9 : 8;
        // The last minute of each day is used, so a date late in the evening must still map to its
        // own week. Under the Sunday-first calendar this tries the 8th to the 14th.
        for (int day = firstDay; day < firstDay + 7; ++day)
            EXPECT_EQ(WeekStripDay::makeWeek(at(2026, 3, day, 23, 59), {}, {}, {}, *calendar), reference)
                << day;
    }
}

TEST_F(WeekStripDayTest, MarksFollowWhichIntervalsTouchWhichDay) {
    struct Case {
        const char* name;
        DateInterval interval;
        std::vector<int> markedDays; // days of March 2026
    };
    // An interval's end is exclusive, so 22:00 to midnight does not reach the 11th. A zero-length
    // interval would then touch nothing, yet one at midnight still marks the day it starts.
    const Case cases[] = {
        {"23:00 to 01:00 marks both days", {at(2026, 3, 10, 23), at(2026, 3, 11, 1)}, {10, 11}},
        {"22:00 to midnight marks only the first", {at(2026, 3, 10, 22), at(2026, 3, 11)}, {10}},
        {"zero length at midnight marks that day", {at(2026, 3, 11), at(2026, 3, 11)}, {11}},
        {"an all-day event marks its day", {at(2026, 3, 12), at(2026, 3, 13)}, {12}},
        {"outside the week marks nothing", {at(2026, 3, 20, 9), at(2026, 3, 20, 10)}, {}},
    };
    for (const auto& c : cases) {
        const auto days = WeekStripDay::makeWeek(at(2026, 3, 11), {c.interval}, {}, {}, *calendar);
        for (const auto& day : days) {
            const int number = calendar->components(day.date).day;
            // Each of the seven days is compared, so a stray mark fails the test just as a missing
            // one does.
            const bool expected = std::count(c.markedDays.begin(), c.markedDays.end(), number) > 0;
            EXPECT_EQ(day.hasMine, expected) << c.name << " day " << number;
            EXPECT_FALSE(day.hasPartner || day.hasJoint) << c.name;
        }
    }
}

TEST_F(WeekStripDayTest, EachListMarksItsOwnFlag) {
    const DateInterval monday{at(2026, 3, 9, 9), at(2026, 3, 9, 10)};
    const DateInterval friday{at(2026, 3, 13, 9), at(2026, 3, 13, 10)};
    // The joint list repeats the intervals of the other two, which shows that the flags add up:
    // Monday is both mine and joint, and Friday both the partner's and joint.
    const auto days =
        WeekStripDay::makeWeek(at(2026, 3, 11), {monday}, {friday}, {monday, friday}, *calendar);
    EXPECT_EQ(days[0], (WeekStripDay{at(2026, 3, 9), true, false, true}));
    EXPECT_EQ(days[4], (WeekStripDay{at(2026, 3, 13), false, true, true}));
    EXPECT_EQ(days[2], (WeekStripDay{at(2026, 3, 11), false, false, false}));
}

TEST_F(WeekStripDayTest, ADaylightSavingWeekStillHasSevenDayStarts) {
    // Berlin moves its clocks forward on 29 March 2026.
    const auto days = WeekStripDay::makeWeek(at(2026, 3, 29, 12), {}, {}, {}, *calendar);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.back().date, at(2026, 3, 29));
    // This measures from the start of Saturday to the start of Sunday. The lost hour falls later
    // on Sunday, so the difference is still a full 24 hours.
    EXPECT_EQ(days.back().date.timeIntervalSince(days[5].date), 86400);
}

} // namespace
