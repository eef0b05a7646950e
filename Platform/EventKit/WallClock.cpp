#include "Platform/EventKit/WallClock.h"

#include <cmath>
#include <cstdint>

namespace platform::eventkit {

namespace {
constexpr std::int64_t millisecondsPerDay = 86400000;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient - (value % divisor != 0 && (value < 0) != (divisor < 0));
}

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar, as the
// files mean it; a month or a day beyond its range counts on into the next.
std::int64_t daysSinceEpoch(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t yearsOver = floorDivide(month - 1, 12);
    year += yearsOver;
    month -= 12 * yearsOver;
    // Years counted from March put the leap day at the end of a year.
    if (month <= 2)
        --year;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// The offset, in seconds, of a zone only the file defines at an instant.
int offsetAt(icaltimezone* zone, std::int64_t unixSeconds) {
    icaltimetype time =
        icaltime_from_timet_with_zone(static_cast<time_t>(unixSeconds), 0, icaltimezone_get_utc_timezone());
    int isDaylight = 0;
    return icaltimezone_get_utc_offset_of_utc_time(zone, &time, &isDaylight);
}

// The offset that turns a wall-clock time (seconds as if it were UTC) into
// its instant. libical reads a time that a change skips or repeats with the
// offset after the change; RFC 5545 reads both with the offset before it, so
// a skipped time moves forward by the gap and a repeated one is the first.
// Zones change at most once in a day, so the offsets a day either side are
// the only candidates.
int offsetAtWallTime(icaltimezone* zone, std::int64_t wallSeconds) {
    const int before = offsetAt(zone, wallSeconds - 86400);
    const int after = offsetAt(zone, wallSeconds + 86400);
    const auto holds = [&](int offset) { return offsetAt(zone, wallSeconds - offset) == offset; };
    return before != after && !holds(before) && holds(after) ? after : before;
}

icaltimetype wallClockTime(std::int64_t localMilliseconds) {
    const std::int64_t days = floorDivide(localMilliseconds, millisecondsPerDay);
    const std::int64_t secondOfDay = (localMilliseconds - days * millisecondsPerDay) / 1000;
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = floorDivide(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    icaltimetype time = icaltime_null_time();
    time.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    time.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    return time;
}
} // namespace

WallClock::WallClock(Kind kind, std::string identifier, std::shared_ptr<ZoneOffsets> offsets,
                     icaltimezone* zone)
    : kind_(kind), identifier_(std::move(identifier)), offsets_(std::move(offsets)), definedZone_(zone) {}

WallClock WallClock::floating(const platform::TimeZone& deviceZone) {
    return WallClock(Kind::floating, deviceZone.identifier(), std::make_shared<ZoneOffsets>(deviceZone),
                     nullptr);
}

WallClock WallClock::utc() {
    const auto gmt = platform::TimeZone::gmt();
    return WallClock(Kind::utc, gmt.identifier(), std::make_shared<ZoneOffsets>(gmt), nullptr);
}

WallClock WallClock::named(const platform::TimeZone& zone) {
    return WallClock(Kind::named, zone.identifier(), std::make_shared<ZoneOffsets>(zone), nullptr);
}

WallClock WallClock::definedBy(icaltimezone* zone, std::string tzid) {
    return WallClock(Kind::named, std::move(tzid), nullptr, zone);
}

std::optional<std::string> WallClock::timeZoneIdentifier() const {
    if (kind_ == Kind::floating)
        return std::nullopt;
    return identifier_;
}

std::optional<std::string> WallClock::tzid() const {
    if (kind_ != Kind::named)
        return std::nullopt;
    return identifier_;
}

Date WallClock::instant(const icaltimetype& local) const {
    const std::int64_t secondOfDay =
        local.is_date ? 0 : local.hour * 3600LL + local.minute * 60LL + local.second;
    const std::int64_t wallSeconds = daysSinceEpoch(local.year, local.month, local.day) * 86400 + secondOfDay;
    if (definedZone_)
        return Date::fromUnixSeconds(
            static_cast<double>(wallSeconds - offsetAtWallTime(definedZone_, wallSeconds)));
    const std::int64_t localMilliseconds = wallSeconds * 1000;
    const std::int64_t instant = localMilliseconds - offsets_->atWallTime(localMilliseconds);
    return Date::fromUnixSeconds(static_cast<double>(instant) / 1000.0);
}

icaltimetype WallClock::dateTime(Date instant) const {
    const double unixSeconds = std::floor(instant.unixSeconds());
    if (definedZone_) {
        icaltimetype time = icaltime_from_timet_with_zone(static_cast<time_t>(unixSeconds), 0, definedZone_);
        time.zone = nullptr;
        return time;
    }
    const auto instantMilliseconds = static_cast<std::int64_t>(unixSeconds) * 1000;
    return wallClockTime(instantMilliseconds + offsets_->atInstant(instantMilliseconds));
}

icaltimetype WallClock::date(Date instant) const {
    icaltimetype time = dateTime(instant);
    time.is_date = 1;
    time.hour = time.minute = time.second = 0;
    return time;
}

} // namespace platform::eventkit
