/*
 * Finds a zone's offset from UTC for an instant or a wall-clock time. Both queries try the cached
 * span first and ask ICU on a miss; lookUp() then moves the span to the instant in question, so
 * nearby times that follow can reuse it.
 */
#include "Platform/EventKit/ZoneOffsets.h"

#include <limits>
#include <stdexcept>
#include <unicode/basictz.h>
#include <unicode/tztrans.h>

namespace platform::eventkit {

namespace {
// Zones change their offset by less than this, so a wall-clock time whose
// instant lies this far inside a span is neither repeated nor skipped.
constexpr std::int64_t unambiguousMargin = 2 * 86400 * 1000LL;
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

ZoneOffsets::ZoneOffsets(const platform::TimeZone& zone)
    : zone_(dynamic_cast<icu::BasicTimeZone*>(zone.icuZone().clone())) {
    // Every zone ICU makes by name, GMT among them, knows its transitions.
    if (!zone_)
        throw std::invalid_argument("a time zone without transitions: " + zone.identifier());
}

ZoneOffsets::~ZoneOffsets() = default;

std::int64_t ZoneOffsets::atInstant(std::int64_t utcMilliseconds) {
    const auto instant = static_cast<double>(utcMilliseconds);
    if (instant >= spanStart_ && instant < spanEnd_)
        return spanOffset_;
    return lookUp(utcMilliseconds);
}

std::int64_t ZoneOffsets::atWallTime(std::int64_t localMilliseconds) {
    // This instant is a guess made with the cached offset, so it is trusted only well away from
    // both ends of the span.
    const auto instant = static_cast<double>(localMilliseconds - spanOffset_);
    if (instant >= spanStart_ + unambiguousMargin && instant < spanEnd_ - unambiguousMargin)
        return spanOffset_;
    int32_t raw = 0, daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffsetFromLocal(static_cast<double>(localMilliseconds), UCAL_TZ_LOCAL_FORMER,
                              UCAL_TZ_LOCAL_FORMER, raw, daylight, status);
    if (U_FAILURE(status))
        return zone_->getRawOffset();
    const std::int64_t offset = raw + daylight;
    // Called only to move the span. Its offset can differ: where 02:00 jumps to 03:00 and 1 hour
    // becomes 2, 02:30 takes 1 hour, which gives 01:30 UTC, an instant already in the 2-hour span.
    lookUp(localMilliseconds - offset);
    return offset;
}

std::int64_t ZoneOffsets::lookUp(std::int64_t utcMilliseconds) {
    const auto instant = static_cast<double>(utcMilliseconds);
    int32_t raw = 0, daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(instant, false, raw, daylight, status);
    if (U_FAILURE(status)) {
        // An empty span matches no instant, so the old spanOffset_ is not reused.
        spanStart_ = spanEnd_ = 0;
        return zone_->getRawOffset();
    }
    icu::TimeZoneTransition previous, next;
    // A change exactly at the instant starts the span and does not end it, which keeps the span
    // half-open.
    spanStart_ = zone_->getPreviousTransition(instant, true, previous) ? previous.getTime() : -infinity;
    spanEnd_ = zone_->getNextTransition(instant, false, next) ? next.getTime() : infinity;
    spanOffset_ = raw + daylight;
    return spanOffset_;
}

} // namespace platform::eventkit
