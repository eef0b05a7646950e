#include "Platform/Foundation/TimeZone.h"

#include "Platform/Foundation/IcuBridge.h"

#include <cmath>
#include <cstdlib>
#include <unicode/timezone.h>

namespace platform {

namespace {
struct Offsets {
    int32_t raw = 0;
    int32_t daylight = 0;
};

// In milliseconds; absent for dates ICU cannot place (NaN, infinities).
std::optional<Offsets> offsetsAt(const icu::TimeZone& zone, Date date) {
    if (!std::isfinite(date.secondsSinceReferenceDate))
        return std::nullopt;
    Offsets offsets;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(icubridge::udate(date), false, offsets.raw, offsets.daylight, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return offsets;
}
} // namespace

TimeZone::TimeZone(std::string identifier, std::shared_ptr<const icu::TimeZone> zone)
    : identifier_(std::move(identifier)), zone_(std::move(zone)) {}

std::optional<TimeZone> TimeZone::adopting(icu::TimeZone* zone) {
    std::shared_ptr<const icu::TimeZone> owned(zone);
    if (!owned)
        return std::nullopt;
    icu::UnicodeString identifier;
    owned->getID(identifier);
    if (identifier == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID))
        return std::nullopt;
    return TimeZone(icubridge::utf8(identifier), std::move(owned));
}

std::optional<TimeZone> TimeZone::named(const std::string& identifier) {
    return adopting(icu::TimeZone::createTimeZone(icubridge::unicode(identifier)));
}

TimeZone TimeZone::gmt() {
    return *adopting(icu::TimeZone::getGMT()->clone());
}

TimeZone TimeZone::current() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // POSIX allows a leading colon before a zone name.
        if (auto zone = named(tz[0] == ':' ? tz + 1 : tz))
            return *zone;
    }
    // ICU makes up a zone named after an unknown $TZ; only a zone that we could
    // name again later counts.
    if (auto zone = adopting(icu::TimeZone::detectHostTimeZone()); zone && named(zone->identifier()))
        return *zone;
    return gmt();
}

int TimeZone::secondsFromGMT(Date date) const {
    const auto offsets = offsetsAt(*zone_, date);
    return (offsets ? offsets->raw + offsets->daylight : zone_->getRawOffset()) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    const auto offsets = offsetsAt(*zone_, date);
    return offsets && offsets->daylight != 0;
}

} // namespace platform
