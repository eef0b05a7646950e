/*
 * Checks how Calendar maps instants to days, weeks and calendar fields in a given time zone, and
 * back again. Inputs are mostly Unix seconds turned into dates by small helpers, and most expected
 * instants are UTC timestamps compared as text. Many of the chosen instants lie near a daylight
 * saving change, where a day lasts 23 or 25 hours and dividing by 86400 gives wrong answers. The
 * later tests cover locale week rules, copying, and dates such as NaN and infinity that belong to
 * no day.
 */
#include "Platform/Foundation/Calendar.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using platform::Calendar;
using platform::CalendarUnit;
using platform::Date;
using platform::DateComponents;
using platform::DateInterval;
using platform::TimeZone;

namespace {

// Date holds seconds since its own reference date, so Unix seconds have to go through this
// conversion rather than straight into Date{...}.
Date utc(double unixSeconds) {
    return Date::fromUnixSeconds(unixSeconds);
}
// The identifier must be one that TimeZone::named knows, because the result is dereferenced
// without a check.
TimeZone zone(const char* identifier) {
    return *TimeZone::named(identifier);
}
// Comparing text makes a failed check print two readable timestamps instead of two large second
// counts.
std::string iso(Date date) {
    return platform::iso8601Text(date);
}
std::string isoInterval(const DateInterval& interval) {
    return iso(interval.start) + " / " + iso(interval.end);
}

} // namespace

// Each instant must give the same start from startOfDay and dayInterval, and the interval's end
// must be the first instant of the next day. The day lengths show why 24 hours can't simply be
// added: April 2 in Santiago runs from 03:00Z to 04:00Z the next day, 25 hours, and so does
// November 6 in Havana, from 04:00Z to 05:00Z.
TEST(CalendarTest, DayStartsAtItsFirstInstantAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        const char* what;
        double instant;
        const char* expectedStart;
        const char* expectedEnd;
    } cases[] = {
        // 2022-09-11 00:00 does not exist in Santiago: the day starts at 01:00 (-03), a 23-hour day.
        {"America/Santiago", "noon of the skipped midnight", 1662908400, "2022-09-11T04:00:00.000Z",
         "2022-09-12T03:00:00.000Z"},
        {"America/Santiago", "first instant after the gap", 1662868800, "2022-09-11T04:00:00.000Z",
         "2022-09-12T03:00:00.000Z"},
        {"America/Santiago", "last second before the gap", 1662868799, "2022-09-10T04:00:00.000Z",
         "2022-09-11T04:00:00.000Z"},
        // 2022-04-03 00:00 (-03) falls back to 2022-04-02 23:00 (-04): the repeated hour is still April 2.
        {"America/Santiago", "repeated hour before midnight", 1648956600, "2022-04-02T03:00:00.000Z",
         "2022-04-03T04:00:00.000Z"},
        // 2022-11-06 01:00 falls back to 00:00 in Havana: midnight comes twice, the day starts at the first.
        {"America/Havana", "twice-repeated midnight", 1667754000, "2022-11-06T04:00:00.000Z",
         "2022-11-07T05:00:00.000Z"},
        {"Asia/Shanghai", "plain day", 1772694300, "2026-03-04T16:00:00.000Z", "2026-03-05T16:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const Calendar calendar(zone(c.zone));
        EXPECT_EQ(iso(calendar.startOfDay(utc(c.instant))), c.expectedStart) << c.zone << ": " << c.what;
        const DateInterval day = calendar.dayInterval(utc(c.instant));
        EXPECT_EQ(iso(day.start), c.expectedStart) << c.zone << ": " << c.what;
        EXPECT_EQ(iso(day.end), c.expectedEnd) << c.zone << ": " << c.what;
    }
}

// Days in a row start where each day starts on its own, through skipped and repeated midnights.
TEST(CalendarTest, DaysInARowStartAsEachDayDoes) {
    // Eight days from each starting instant reach past that zone's change. Berlin's start is 00:20
    // on March 27, so offset 2 is the 23-hour March 29 and offset 3 begins only 23 hours after it.
    const struct {
        const char* zone;
        double from;
        const char* skippedMidnightDay; // its start, among the days
    } cases[] = {
        {"America/Santiago", 1662649200, "2022-09-11T04:00:00.000Z"}, // from the afternoon of 2022-09-08
        {"America/Havana", 1667480400, nullptr},                      // midnight comes twice on 2022-11-06
        {"Europe/Berlin", 1774567200, nullptr},                       // 02:00 is skipped on 2026-03-29
    };
    for (const auto& c : cases) {
        const Calendar calendar(zone(c.zone));
        const std::vector<Date> starts = calendar.dayStarts(utc(c.from), 8);
        ASSERT_EQ(starts.size(), 8u) << c.zone;
        for (int offset = 0; offset < 8; ++offset)
            EXPECT_EQ(iso(starts[offset]), iso(calendar.startOfDay(calendar.addingDays(offset, utc(c.from)))))
                << c.zone << " day " << offset;
        // The comparison above would still pass if both ways of finding a day start were wrong
        // alike, so the skipped midnight is also checked against a fixed timestamp.
        if (c.skippedMidnightDay) {
            EXPECT_NE(std::find_if(starts.begin(), starts.end(),
                                   [&](Date start) { return iso(start) == c.skippedMidnightDay; }),
                      starts.end())
                << c.zone;
        }
    }
    // A start that is no real date, or a count of zero, gives an empty list.
    const Calendar calendar(TimeZone::gmt());
    EXPECT_TRUE(calendar.dayStarts(Date{std::numeric_limits<double>::quiet_NaN()}, 3).empty());
    EXPECT_TRUE(calendar.dayStarts(Date{0}, 0).empty());
}

// Day counts compare local dates, not elapsed time. Noon to noon across the Santiago gap is only
// 23 hours yet counts as 1, while September 10 noon to September 12 23:00 is 58 hours and counts
// as 2. Swapping the arguments flips the sign.
TEST(CalendarTest, DayCountsAndSameDayFollowTheWallCalendar) {
    const Calendar santiago(zone("America/Santiago"));
    const Date beforeGap = utc(1662825600);       // 2022-09-10 12:00 -04
    const Date afterGap = utc(1662908400);        // 2022-09-11 12:00 -03
    const Date lateNextEvening = utc(1663034400); // 2022-09-12 23:00 -03
    EXPECT_EQ(santiago.daysBetween(beforeGap, afterGap), 1);
    EXPECT_EQ(santiago.daysBetween(beforeGap, lateNextEvening), 2);
    EXPECT_EQ(santiago.daysBetween(lateNextEvening, beforeGap), -2);
    // These two instants are one second apart, on either side of the skipped midnight: 01:00 on
    // September 11 and 23:59:59 on September 10.
    EXPECT_TRUE(santiago.isSameDay(afterGap, utc(1662868800)));
    EXPECT_FALSE(santiago.isSameDay(afterGap, utc(1662868799)));

    // The same two instants are one day apart in Shanghai, the same day in Honolulu.
    const Date a = utc(1772722800); // 2026-03-05 15:00 UTC
    const Date b = utc(1772730000); // 2026-03-05 17:00 UTC
    EXPECT_EQ(Calendar(zone("Asia/Shanghai")).daysBetween(a, b), 1);
    EXPECT_TRUE(Calendar(zone("Pacific/Honolulu")).isSameDay(a, b));
}

// Days, weeks, months and years move the local date and keep the time of day, whereas an hour is a
// fixed 3600 seconds: 17:00Z plus one hour is 18:00Z.
TEST(CalendarTest, AddingKeepsTheWallClockTime) {
    const Calendar newYork(zone("America/New_York"));
    const Date saturdayNoon = utc(1772902800); // 2026-03-07 12:00 EST, the day before DST starts
    const Date sundayNoon = newYork.addingDays(1, saturdayNoon);
    EXPECT_EQ(iso(sundayNoon), "2026-03-08T16:00:00.000Z"); // 12:00 EDT, 23 hours later
    // The seventh field is the weekday, counted from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(newYork.components(sundayNoon), (DateComponents{2026, 3, 8, 12, 0, 0, 1}));
    EXPECT_EQ(newYork.addingDays(-1, sundayNoon), saturdayNoon);
    EXPECT_EQ(iso(newYork.adding(CalendarUnit::hour, 1, saturdayNoon)), "2026-03-07T18:00:00.000Z");
    EXPECT_EQ(iso(newYork.adding(CalendarUnit::weekOfYear, 1, saturdayNoon)),
              "2026-03-14T16:00:00.000Z"); // 12:00 EDT

    const Calendar gmt(TimeZone::gmt());
    // February 2026 has no 31st, so adding a month to January 31 stops at the 28th instead of
    // running on into March.
    const Date january31 = *gmt.date({2026, 1, 31, 9, 30, 0});
    EXPECT_EQ(gmt.components(gmt.adding(CalendarUnit::month, 1, january31)),
              (DateComponents{2026, 2, 28, 9, 30, 0, 7}));
    EXPECT_EQ(gmt.components(gmt.adding(CalendarUnit::year, -2, january31)).year, 2024);
}

// Fields turn into an instant and back unchanged, weekday included: 23:59:58 in Shanghai is
// 15:59:58Z, and February 29, 2024 is a Thursday, 5.
TEST(CalendarTest, ComponentsRoundTripAndImpossibleDatesAreAbsent) {
    const Calendar shanghai(zone("Asia/Shanghai"));
    const DateComponents leapDay{2024, 2, 29, 23, 59, 58, 5};
    const auto date = shanghai.date(leapDay);
    ASSERT_TRUE(date);
    EXPECT_EQ(iso(*date), "2024-02-29T15:59:58.000Z");
    EXPECT_EQ(shanghai.components(*date), leapDay);

    // Out-of-range fields give no date instead of rolling over: February 29, 2025 doesn't become
    // March 1, and hour 24 doesn't become the next midnight.
    const DateComponents impossible[] = {
        {2025, 2, 29}, {2026, 13, 1},    {2026, 0, 1},        {2026, 4, 31},
        {2026, 1, 0},  {2026, 1, 1, 24}, {2026, 1, 1, 0, 60},
    };
    for (const auto& components : impossible)
        EXPECT_FALSE(shanghai.date(components))
            << components.year << "-" << components.month << "-" << components.day;
}

TEST(CalendarTest, WeekStartsOnTheFirstWeekday) {
    const Calendar sundayFirst(TimeZone::gmt(), 1);
    const Calendar mondayFirst(TimeZone::gmt(), 2);
    const Date wednesday = utc(1772625600); // 2026-03-04 12:00
    // Sunday tells the two rules apart: it opens the week of March 1 when weeks start on Sunday,
    // but closes the week of February 23 when they start on Monday.
    const Date sunday = utc(1772366400);    // 2026-03-01 12:00
    EXPECT_EQ(isoInterval(sundayFirst.weekInterval(wednesday)),
              "2026-03-01T00:00:00.000Z / 2026-03-08T00:00:00.000Z");
    EXPECT_EQ(isoInterval(mondayFirst.weekInterval(wednesday)),
              "2026-03-02T00:00:00.000Z / 2026-03-09T00:00:00.000Z");
    EXPECT_EQ(iso(sundayFirst.weekInterval(sunday).start), "2026-03-01T00:00:00.000Z");
    EXPECT_EQ(isoInterval(mondayFirst.weekInterval(sunday)),
              "2026-02-23T00:00:00.000Z / 2026-03-02T00:00:00.000Z");

    // A week holding the change to daylight saving time is an hour short.
    const Calendar newYork(zone("America/New_York"), 1);
    const DateInterval week = newYork.weekInterval(utc(1773072000)); // 2026-03-09 12:00 EDT
    EXPECT_EQ(iso(week.start), "2026-03-08T05:00:00.000Z");          // 03-08 00:00 EST
    // 604800 seconds less 3600 is 601200, or 167 hours, because the week's first day is the one
    // that loses an hour.
    EXPECT_EQ(week.duration(), 7 * 86400 - 3600);
}

TEST(CalendarTest, WeekRulesComeFromTheLocaleButTheCalendarStaysGregorian) {
    struct Case {
        const char* locale;
        int firstWeekday;
        int minimumDays;
    } cases[] = {{"en_US", 1, 1}, {"de_DE", 2, 4}, {"en_GB", 2, 4}, {"zh_Hans", 2, 1}};
    for (const auto& c : cases) {
        const Calendar calendar = Calendar::forLocale(TimeZone::gmt(), c.locale);
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday) << c.locale;
        EXPECT_EQ(calendar.minimumDaysInFirstWeek(), c.minimumDays) << c.locale;
    }
    // Thai and Japanese locales default to other calendar systems.
    for (const char* locale : {"th_TH", "ja_JP@calendar=japanese"}) {
        const Calendar calendar = Calendar::forLocale(TimeZone::gmt(), locale);
        // A Buddhist calendar would call this year 2569, and the Japanese one would count it
        // within an era.
        EXPECT_EQ(calendar.components(utc(1772625600)).year, 2026) << locale;
    }
    EXPECT_EQ(Calendar::identifier(), "gregorian");
    // A first weekday outside 1 to 7 is clamped, not wrapped: 9 gives 7, not 2.
    EXPECT_EQ(Calendar(TimeZone::gmt(), 9, 0).firstWeekday(), 7);
}

TEST(CalendarTest, CopiesAreIndependent) {
    Calendar original(zone("Asia/Shanghai"), 2, 4);
    const Calendar copy = original;
    // Assigning a new calendar to the original must leave the copy's zone and week rules alone.
    // The same instant then starts its day at 16:00Z on March 4 in the copy and at 00:00Z on March
    // 5 in the original.
    original = Calendar(TimeZone::gmt());
    EXPECT_EQ(copy.firstWeekday(), 2);
    EXPECT_EQ(copy.timeZone().identifier(), "Asia/Shanghai");
    EXPECT_EQ(iso(copy.startOfDay(utc(1772694300))), "2026-03-04T16:00:00.000Z");
    EXPECT_EQ(iso(original.startOfDay(utc(1772694300))), "2026-03-05T00:00:00.000Z");
}

TEST(CalendarTest, DatesThatCannotBePlacedGiveDefinedResults) {
    const Calendar calendar(TimeZone::gmt());
    const Date nan{std::numeric_limits<double>::quiet_NaN()};
    // NaN never equals itself, so these results need isnan rather than an equality check.
    EXPECT_TRUE(std::isnan(calendar.startOfDay(nan).secondsSinceReferenceDate));
    EXPECT_TRUE(std::isnan(calendar.addingDays(1, nan).secondsSinceReferenceDate));
    EXPECT_EQ(calendar.components(nan), DateComponents{});
    EXPECT_EQ(calendar.daysBetween(nan, Date{0}), 0);
    // Even the same NaN twice is not the same day, since it falls on no day at all.
    EXPECT_FALSE(calendar.isSameDay(nan, nan));
    const Date infinity{std::numeric_limits<double>::infinity()};
    // An infinite date gives an empty interval whose two ends are the date itself.
    EXPECT_EQ(calendar.weekInterval(infinity), (DateInterval{infinity, infinity}));

    // The far limits are ordinary dates.
    EXPECT_EQ(calendar.components(Date::distantFuture()).year, 4001);
    EXPECT_EQ(calendar.startOfDay(Date::distantFuture()), Date::distantFuture());
}
