#include "Platform/EventKit/WallClock.h"

#include "EventKitTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::eventkit;
using namespace eventkit_test;

namespace {

icaltimetype wallTime(int year, int month, int day, int hour = 0, int minute = 0) {
    icaltimetype time = icaltime_null_time();
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    return time;
}

// One clock reads the whole table in this order: each time a change of summer
// time repeats or skips comes right after a time from the other side of the
// change, as when one pass reads many files in a zone.
TEST(WallClockTest, OneClockReadsWallTimesInAnyOrderAsTheZoneMeansThem) {
    struct Case {
        icaltimetype local;
        Date instant;
        // Not so for a skipped time or fields out of range.
        bool readsBack = true;
    } cases[] = {
        {wallTime(2025, 1, 15, 9), utc(2025, 1, 15, 8)},
        {wallTime(2025, 7, 1, 9), utc(2025, 7, 1, 7)},
        {wallTime(2025, 11, 15, 9), utc(2025, 11, 15, 8)},
        // Repeated on 26 October: the first, in summer time.
        {wallTime(2025, 10, 26, 2, 30), utc(2025, 10, 26, 0, 30)},
        {wallTime(2025, 10, 26, 3, 30), utc(2025, 10, 26, 2, 30)},
        {wallTime(2025, 4, 15, 9), utc(2025, 4, 15, 7)},
        // Skipped on 30 March: moved past the gap.
        {wallTime(2025, 3, 30, 2, 30), utc(2025, 3, 30, 1, 30), false},
        {wallTime(2025, 3, 30, 1, 59), utc(2025, 3, 30, 0, 59)},
        {wallTime(2025, 3, 30, 3), utc(2025, 3, 30, 1)},
        {wallTime(2100, 7, 1, 12), utc(2100, 7, 1, 10)},
        // Before the zone had standard time, Berlin kept its own mean time (+0:53:28).
        {wallTime(1890, 6, 1, 12), utc(1890, 6, 1, 11, 6, 32)},
        // Out-of-range fields count on, as the calendar files' arithmetic leaves them.
        {wallTime(2025, 13, 32, 24), utc(2026, 2, 1, 23), false},
    };
    const WallClock berlin = WallClock::named(*platform::TimeZone::named("Europe/Berlin"));
    for (const Case& c : cases) {
        const std::string local = icaltime_as_ical_string(c.local);
        EXPECT_EQ(berlin.instant(c.local), c.instant) << local;
        if (!c.readsBack)
            continue;
        const icaltimetype back = berlin.dateTime(c.instant);
        EXPECT_EQ(icaltime_compare(back, c.local), 0)
            << local << " read back as " << icaltime_as_ical_string(back);
    }
}

} // namespace
