/*
 * Checks the strict reader and the writer of internet date-times such as 2026-01-31T08:15:00Z. One
 * table lists texts with the instant they mean or nothing when they must be refused, the other
 * lists instants with their text, and a last loop sends whole seconds through both directions.
 */
#include "Platform/Foundation/InternetDateTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

using platform::Date;
using platform::internetDateTimeText;
using platform::parseInternetDateTime;

// The first three rows are one instant: 13:45 at +05:30 and 03:15 at -05:00 are both 08:15 UTC.
// Refusal covers impossible values as well as wrong shapes: February 29 passes in 2024 but not in
// 2025, and hour 24 and second 60 are out of range.
TEST(InternetDateTimeTest, ParsesUtcAndOffsetsAndRefusesEveryOtherShape) {
    const struct {
        std::string text;
        std::optional<double> unixSeconds;
    } cases[] = {
        {"2026-01-31T08:15:00Z", 1769847300},
        {"2026-01-31T13:45:00+05:30", 1769847300},
        {"2026-01-31T03:15:00-05:00", 1769847300},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"0001-01-01T00:00:00Z", -62135596800},
        {"2026-01-31T08:15:00.5Z", std::nullopt},
        {"2026-01-31T08:15:00", std::nullopt},
        {"2026-02-30T08:15:00Z", std::nullopt},
        {"2025-02-29T08:15:00Z", std::nullopt},
        {"2026-13-01T08:15:00Z", std::nullopt},
        {"2026-01-31T24:00:00Z", std::nullopt},
        {"2026-01-31T08:60:00Z", std::nullopt},
        {"2026-01-31T08:15:60Z", std::nullopt},
        {"2026-01-31T08:15:00+24:00", std::nullopt},
        {"2026-01-31T08:15:00+0530", std::nullopt},
        {"2026-01-31t08:15:00z", std::nullopt},
        {"2026-01-31 08:15:00Z", std::nullopt},
        {" 2026-01-31T08:15:00Z", std::nullopt},
        {"+026-01-31T08:15:00Z", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseInternetDateTime(c.text);
        // This has to be an ASSERT: it leaves the test on a mismatch, so the expected value read
        // below is known to exist whenever the parsed one does.
        ASSERT_EQ(parsed.has_value(), c.unixSeconds.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->unixSeconds(), *c.unixSeconds) << c.text;
        }
    }
}

// Fractions go toward the past, not toward zero: half a second before 1970 is written as 23:59:59
// of the day before. Instants that are not finite or lie far out of range give empty text.
TEST(InternetDateTimeTest, FormatsInUtcDroppingTheFractionDownward) {
    const struct {
        double unixSeconds;
        std::string text;
    } cases[] = {
        {1769847300.999, "2026-01-31T08:15:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {1709164800, "2024-02-29T00:00:00Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {1e300, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(internetDateTimeText(Date::fromUnixSeconds(c.unixSeconds)), c.text) << c.unixSeconds;
    // Whole seconds must survive unchanged, since writing drops nothing from them. The values
    // include a time before 1970, the leap day of 2000 and the last second of 2099.
    for (const double seconds : {-86401.0, 0.0, 951782400.0, 4102444799.0})
        EXPECT_EQ(parseInternetDateTime(internetDateTimeText(Date::fromUnixSeconds(seconds)))->unixSeconds(),
                  seconds);
}
