/*
 * Checks how a Date turns into epoch and ISO 8601 text and how it is floored to a whole second.
 * The cases sit where conversions go wrong: halves, negative times, NaN, infinities and values
 * beyond 64 bits.
 */
#include "Platform/Foundation/Date.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using platform::Date;

// Halves move away from zero on both sides, so 1.5 gives 2 and -1.5 gives -2. NaN becomes 0, and
// whatever lies outside the signed 64-bit range is held at its nearest end.
TEST(DateTest, EpochRoundsHalvesAwayFromZeroAndSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double unixSeconds;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1.5, "2"},
        {1.4999, "1"},
        {2.4, "2"},
        {-1.5, "-2"},
        {-86400, "-86400"},
        {1700000000.5, "1700000001"},
        {nan, "0"},
        {inf, "9223372036854775807"},
        {-inf, "-9223372036854775808"},
        {1e300, "9223372036854775807"},
        {-1e300, "-9223372036854775808"},
        {9223372036854775807.0, "9223372036854775807"}, // rounds up to 2^63: saturates
        {-9223372036854775808.0, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::epochText(Date::fromUnixSeconds(c.unixSeconds)), c.text) << c.unixSeconds;
    }
}

// Date counts from 2001, which is 978307200 seconds after the Unix epoch. Times before an epoch
// must borrow from the previous second: -86400.25 is a quarter second before December 31, hence
// 23:59:59.750 on the 30th. Flooring likewise takes -0.5 to -1, not to 0.
TEST(DateTest, ReferenceDateAndLimits) {
    EXPECT_EQ(platform::epochText(Date{0}), "978307200");
    EXPECT_EQ(platform::iso8601Text(Date{0}), "2001-01-01T00:00:00.000Z");
    EXPECT_EQ(platform::iso8601Text(Date::fromUnixSeconds(-86400.25)), "1969-12-30T23:59:59.750Z");
    EXPECT_LT(Date::distantPast(), Date{0});
    EXPECT_GT(Date::distantFuture(), Date{1e9});
    EXPECT_EQ(platform::flooredToWholeSecond(Date{30.6}), Date{30});
    EXPECT_EQ(platform::flooredToWholeSecond(Date{-0.5}), Date{-1});
}
