#pragma once

#include "Platform/Foundation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <unicode/uversion.h>

// ICU's namespace is versioned (icu_72); "icu" is an alias of it.
U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace platform {

// An Olson time zone over ICU, the one source of time-zone truth for
// arithmetic and formatting.
class TimeZone {
public:
    // Absent for identifiers ICU does not know.
    static std::optional<TimeZone> named(const std::string& identifier);
    static TimeZone gmt();
    // The device's zone: $TZ when set and known, else the system's, else GMT.
    static TimeZone current();

    const std::string& identifier() const { return identifier_; }
    int secondsFromGMT(Date date) const;
    bool isDaylightSavingTime(Date date) const;

    const icu::TimeZone& icuZone() const { return *zone_; }

    bool operator==(const TimeZone& other) const { return identifier_ == other.identifier_; }

private:
    TimeZone(std::string identifier, std::shared_ptr<const icu::TimeZone> zone);
    // Absent when ICU could not make the zone or made its unknown zone.
    static std::optional<TimeZone> adopting(icu::TimeZone* zone);

    std::string identifier_;
    std::shared_ptr<const icu::TimeZone> zone_;
};

} // namespace platform
