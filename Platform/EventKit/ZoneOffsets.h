#pragma once

#include "Platform/Foundation/TimeZone.h"

#include <cstdint>
#include <memory>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
U_NAMESPACE_END

namespace platform::eventkit {

// The offsets of one zone from UTC, in milliseconds, from ICU. Keeps the span
// between the two transitions around the last time it looked up, so that the
// many times a series puts between two changes of summer time cost no lookup.
// Not thread-safe.
class ZoneOffsets {
public:
    explicit ZoneOffsets(const platform::TimeZone& zone);
    ~ZoneOffsets();

    // The offset of the zone's wall clock at an instant.
    std::int64_t atInstant(std::int64_t utcMilliseconds);
    // The offset that turns a wall-clock time into its instant. A time that a
    // change back from summer time repeats reads as its first instant; one
    // that a change forward skips takes the offset before the change, which
    // moves it past the gap.
    std::int64_t atWallTime(std::int64_t localMilliseconds);

private:
    // Looks the instant up and keeps the span between transitions holding it.
    std::int64_t lookUp(std::int64_t utcMilliseconds);

    std::unique_ptr<icu::BasicTimeZone> zone_;
    // Instants in [spanStart_, spanEnd_) have spanOffset_; empty at first.
    double spanStart_ = 0;
    double spanEnd_ = 0;
    std::int64_t spanOffset_ = 0;
};

} // namespace platform::eventkit
