#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An instant as seconds since 2001-01-01 00:00:00 UTC, the reference date of
// every stored and relayed date.
struct Date {
    double secondsSinceReferenceDate = 0;

    // Seconds from 1970-01-01 to 2001-01-01.
    static constexpr double unixToReferenceOffset = 978307200.0;

    static Date distantPast();
    static Date distantFuture();
    static Date fromUnixSeconds(double seconds) { return Date{seconds - unixToReferenceOffset}; }

    double unixSeconds() const { return secondsSinceReferenceDate + unixToReferenceOffset; }
    Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    double timeIntervalSince(Date other) const {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

// Seconds since 1970 rounded to the nearest whole number, halves away from
// zero. Total: NaN gives 0 and values beyond the signed 64-bit range saturate.
std::int64_t epochSeconds(Date date);
// epochSeconds written in decimal, with a minus sign before 1970.
std::string epochText(Date date);
// Appends epochText to the text, building no text of its own.
void appendEpochText(std::string& text, Date date);
// The most characters epochText gives: a minus sign and 19 digits.
inline constexpr std::size_t maximumEpochTextSize = 20;
// The whole second at or before the date (non-finite dates stay as they are).
Date flooredToWholeSecond(Date date);
// ISO 8601 in UTC with milliseconds, for logs and test messages.
std::string iso8601Text(Date date);

} // namespace platform
