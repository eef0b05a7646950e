#pragma once

#include "Platform/EventKit/WallClock.h"
#include "Platform/Foundation/TimeZone.h"

#include <libical/ical.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::eventkit {

// Finds the clock of each time an iCalendar file writes. Zones of the
// database (Area/Location) are read by ICU whatever the file's VTIMEZONE
// says, so every reader of a zone agrees; any other TZID the file defines is
// read from its VTIMEZONE, and a legacy abbreviation it does not define by ICU.
// Keeps the clocks it made for one pass over many files.
class TimeZoneResolver {
public:
    explicit TimeZoneResolver(const platform::TimeZone& deviceZone);

    const WallClock& floating() const { return floating_; }
    const WallClock& utc() const { return utc_; }
    // Absent when neither ICU nor the calendar's VTIMEZONEs know the TZID.
    std::optional<WallClock> clockForTzid(const std::string& tzid, icalcomponent* calendar);
    // The clock an event's zone identifier names; absent when ICU does not know it.
    std::optional<WallClock> clockForIdentifier(const std::string& identifier);
    // The clock a date or date-time property is written in. An unknown TZID
    // reads as floating (the wall-clock time stays what the file says) and is
    // added to problems.
    WallClock clockOf(icalproperty* property, const icaltimetype& value, icalcomponent* calendar,
                      std::vector<std::string>& problems);

private:
    WallClock floating_;
    WallClock utc_;
    std::map<std::string, std::optional<WallClock>> knownZones_;
};

} // namespace platform::eventkit
