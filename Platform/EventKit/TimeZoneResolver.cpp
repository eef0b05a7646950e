#include "Platform/EventKit/TimeZoneResolver.h"

#include "Platform/Foundation/TextRules.h"

namespace platform::eventkit {

TimeZoneResolver::TimeZoneResolver(const platform::TimeZone& deviceZone)
    : floating_(WallClock::floating(deviceZone)), utc_(WallClock::utc()) {}

std::optional<WallClock> TimeZoneResolver::clockForIdentifier(const std::string& identifier) {
    auto found = knownZones_.find(identifier);
    if (found == knownZones_.end()) {
        std::optional<WallClock> clock;
        if (const auto zone = platform::TimeZone::named(identifier))
            clock = WallClock::named(*zone);
        found = knownZones_.emplace(identifier, std::move(clock)).first;
    }
    return found->second;
}

std::optional<WallClock> TimeZoneResolver::clockForTzid(const std::string& tzid, icalcomponent* calendar) {
    // The database names its zones Area/Location. A name without an area is a
    // legacy abbreviation that readers take for different zones (ICU reads BST
    // as Dhaka, EST without summer time), so what the file means by it, its
    // own VTIMEZONE, comes first.
    const bool isDatabaseName = tzid.find('/') != std::string::npos;
    if (isDatabaseName)
        if (auto clock = clockForIdentifier(tzid))
            return clock;
    if (icaltimezone* defined = calendar ? icalcomponent_get_timezone(calendar, tzid.c_str()) : nullptr)
        return WallClock::definedBy(defined, tzid);
    if (!isDatabaseName)
        return clockForIdentifier(tzid);
    return std::nullopt;
}

WallClock TimeZoneResolver::clockOf(icalproperty* property, const icaltimetype& value,
                                    icalcomponent* calendar, std::vector<std::string>& problems) {
    if (value.is_date)
        return floating_;
    if (icaltime_is_utc(value))
        return utc_;
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
    if (!tzid)
        return floating_;
    if (auto clock = clockForTzid(tzid, calendar))
        return *clock;
    problems.push_back("unknown time zone \"" + platform::text::validUtf8(tzid) +
                       "\", read as floating time");
    return floating_;
}

} // namespace platform::eventkit
