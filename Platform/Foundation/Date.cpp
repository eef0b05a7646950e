/*
 * Turns dates into numbers and text without ICU. The epoch functions build on one another: the
 * text forms go through epochSeconds, so they share its rounding and its limits. The ISO form does
 * its own calendar arithmetic on UTC seconds and falls back to fixed words for dates it does not
 * spell out.
 */
#include "Platform/Foundation/Date.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform {

Date Date::distantPast() {
    return Date{-63114076800.0};
}
Date Date::distantFuture() {
    return Date{63113904000.0};
}

std::int64_t epochSeconds(Date date) {
    const double seconds = std::round(date.unixSeconds()); // std::round rounds halves away from zero
    if (std::isnan(seconds))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double that does not fit the integer is undefined behaviour, so both ends are
    // tested before the cast. -2^63 itself fits, hence the strict comparison for the lower end.
    if (seconds >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

std::string epochText(Date date) {
    std::string text;
    appendEpochText(text, date);
    return text;
}

void appendEpochText(std::string& text, Date date) {
    // Sized for the longest 64-bit value, so to_chars cannot run out of room and its error code
    // needs no check.
    char digits[maximumEpochTextSize];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, epochSeconds(date)).ptr);
}

Date flooredToWholeSecond(Date date) {
    return Date{std::floor(date.secondsSinceReferenceDate)};
}

std::string iso8601Text(Date date) {
    const double unix = date.unixSeconds();
    if (!std::isfinite(unix) || std::fabs(unix) > 253402300799.0)
        return std::isnan(unix) ? "nan" : (unix > 0 ? "distant-future" : "distant-past");
    const double floored = std::floor(unix);
    auto whole = static_cast<std::int64_t>(floored);
    int millis = static_cast<int>(std::lround((unix - floored) * 1000.0));
    // Rounding can reach a full second: 12.9996 gives 1000 milliseconds, which carry over and read
    // as 13.000.
    if (millis == 1000) {
        ++whole;
        millis = 0;
    }
    // Civil date from days since 1970 (Howard Hinnant's algorithm).
    std::int64_t days = whole >= 0 ? whole / 86400 : (whole - 86399) / 86400;
    // The division above rounds down before 1970 too, which keeps this within 0...86399: -1 gives
    // day -1 and second 86399, that is 23:59:59.
    const std::int64_t secondOfDay = whole - days * 86400;
    // Counts from 0000-03-01 from here on. Years that begin in March have the leap day at their
    // end, so month lengths follow one formula.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03dZ",
                  static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60), millis);
    return buffer;
}

} // namespace platform
