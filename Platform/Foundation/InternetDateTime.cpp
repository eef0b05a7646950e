/*
 * Reads and writes date-times of the form "2024-03-05T14:30:00Z", to the whole second. Parsing
 * checks the length and separators first, then the digits, then the ranges, and only then computes
 * the instant, since the later steps index and look up without checks of their own. Writing goes
 * through iso8601Text and drops the fraction.
 */
#include "Platform/Foundation/InternetDateTime.h"

#include <cmath>
#include <cstdint>

namespace platform {

namespace {
constexpr std::int64_t secondsPerDay = 86400;

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days since 1 March. For 1970-01-01 the year is now 1969, this gives 306, the day of the era
    // is 135080, and 4 * 146097 + 135080 - 719468 is 0.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The digits at the position as a number; none unless all of them are digits.
std::optional<int> digitsAt(std::string_view text, std::size_t position, std::size_t count) {
    int value = 0;
    // No bounds check: the caller must have made sure that the text reaches this far.
    for (std::size_t i = position; i < position + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}
} // namespace

std::optional<Date> parseInternetDateTime(std::string_view text) {
    constexpr std::size_t zoneAt = 19;
    // Fixing the exact length here makes the character positions read below valid; position 22 and
    // beyond exist only in the offset form.
    const bool utc = text.size() == zoneAt + 1 && text[zoneAt] == 'Z';
    const bool offset = text.size() == zoneAt + 6 && (text[zoneAt] == '+' || text[zoneAt] == '-');
    if (!utc && !offset)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        (offset && text[22] != ':'))
        return std::nullopt;
    const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // The month is tested before daysInMonth, which uses it as a table index. A leap second
    // written as 60 is refused.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    std::int64_t offsetSeconds = 0;
    if (offset) {
        const auto offsetHours = digitsAt(text, 20, 2), offsetMinutes = digitsAt(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (text[zoneAt] == '-' ? -1 : 1);
    }
    // The offset is how far local time runs ahead of UTC, so it is subtracted: 01:00:00+02:00 is
    // 23:00:00 UTC on the day before.
    const std::int64_t unixSeconds = daysFromCivil(*year, *month, *day) * secondsPerDay + *hour * 3600 +
                                     *minute * 60 + *second - offsetSeconds;
    return Date::fromUnixSeconds(static_cast<double>(unixSeconds));
}

std::string internetDateTimeText(Date date) {
    // The years iso8601Text writes with four digits: up to 9999.
    constexpr double reach = 253402300799.0;
    // Floored before the call below, so that iso8601Text has no fraction to round up into the next
    // second: 12.9996 is written as 12, not 13.
    const double unixSeconds = std::floor(date.unixSeconds());
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > reach)
        return {};
    std::string text = iso8601Text(Date::fromUnixSeconds(unixSeconds));
    // Whole seconds: the milliseconds ".000" go.
    text.erase(text.size() - 5, 4);
    return text;
}

} // namespace platform
