#include "Platform/EventKit/WallClock.h"

#include <cmath>
#include <limits>
#include <unicode/gregocal.h>

namespace platform::eventkit {

namespace {
std::shared_ptr<icu::Calendar> gregorianCalendar(const platform::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_shared<icu::GregorianCalendar>(zone.icuZone().clone(), status);
    // A wall time that a change back from summer time repeats means its first
    // instant, as iCalendar reads it; one that a change forward skips already
    // moves past the gap.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    return calendar;
}
} // namespace

WallClock::WallClock(Kind kind, std::string identifier, std::shared_ptr<icu::Calendar> calendar, icaltimezone* zone)
    : kind_(kind), identifier_(std::move(identifier)), calendar_(std::move(calendar)), definedZone_(zone) {}

WallClock WallClock::floating(const platform::TimeZone& deviceZone) {
    return WallClock(Kind::floating, deviceZone.identifier(), gregorianCalendar(deviceZone), nullptr);
}

WallClock WallClock::utc() {
    const auto gmt = platform::TimeZone::gmt();
    return WallClock(Kind::utc, gmt.identifier(), gregorianCalendar(gmt), nullptr);
}

WallClock WallClock::named(const platform::TimeZone& zone) {
    return WallClock(Kind::named, zone.identifier(), gregorianCalendar(zone), nullptr);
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
    if (definedZone_) {
        icaltimetype time = local;
        time.zone = nullptr;
        if (time.is_date) {
            time.is_date = 0;
            time.hour = time.minute = time.second = 0;
        }
        return Date::fromUnixSeconds(static_cast<double>(icaltime_as_timet_with_zone(time, definedZone_)));
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(UCAL_EXTENDED_YEAR, local.year);
    calendar_->set(UCAL_MONTH, local.month - 1);
    calendar_->set(UCAL_DATE, local.day);
    if (!local.is_date) {
        calendar_->set(UCAL_HOUR_OF_DAY, local.hour);
        calendar_->set(UCAL_MINUTE, local.minute);
        calendar_->set(UCAL_SECOND, local.second);
    }
    const UDate milliseconds = calendar_->getTime(status);
    return Date::fromUnixSeconds(std::round(milliseconds) / 1000.0);
}

icaltimetype WallClock::dateTime(Date instant) const {
    const double unixSeconds = std::floor(instant.unixSeconds());
    if (definedZone_) {
        icaltimetype time = icaltime_from_timet_with_zone(static_cast<time_t>(unixSeconds), 0, definedZone_);
        time.zone = nullptr;
        return time;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(unixSeconds * 1000.0, status);
    icaltimetype time = icaltime_null_time();
    time.year = calendar_->get(UCAL_EXTENDED_YEAR, status);
    time.month = calendar_->get(UCAL_MONTH, status) + 1;
    time.day = calendar_->get(UCAL_DATE, status);
    time.hour = calendar_->get(UCAL_HOUR_OF_DAY, status);
    time.minute = calendar_->get(UCAL_MINUTE, status);
    time.second = calendar_->get(UCAL_SECOND, status);
    return time;
}

icaltimetype WallClock::date(Date instant) const {
    icaltimetype time = dateTime(instant);
    time.is_date = 1;
    time.hour = time.minute = time.second = 0;
    return time;
}

} // namespace platform::eventkit
