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
    if (auto clock = clockForIdentifier(tzid))
        return clock;
    if (icaltimezone* defined = calendar ? icalcomponent_get_timezone(calendar, tzid.c_str()) : nullptr)
        return WallClock::definedBy(defined, tzid);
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
