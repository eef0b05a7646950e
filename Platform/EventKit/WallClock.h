#pragma once

#include "Platform/EventKit/ZoneOffsets.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"

#include <libical/ical.h>
#include <memory>
#include <optional>
#include <string>

namespace platform::eventkit {

// Turns the wall-clock times an iCalendar file writes into instants and back,
// in one zone: an Olson zone through ICU's offsets (the device's zone for
// floating times and dates) on the proleptic Gregorian calendar, or a zone
// that only the file's VTIMEZONE defines, through libical. Copies share one
// converter; not thread-safe.
class WallClock {
public:
    enum class Kind { floating, utc, named };

    static WallClock floating(const platform::TimeZone& deviceZone);
    static WallClock utc();
    static WallClock named(const platform::TimeZone& zone);
    // zone belongs to the document that defines it and must outlive the clock.
    static WallClock definedBy(icaltimezone* zone, std::string tzid);

    Kind kind() const { return kind_; }
    // The zone an event in this clock reads with: absent when floating.
    std::optional<std::string> timeZoneIdentifier() const;
    // The TZID a file writes for this clock; absent for floating and UTC.
    std::optional<std::string> tzid() const;
    // The clock reads a zone that its document defines, so it lives no longer than the document.
    bool pointsIntoDocument() const { return definedZone_ != nullptr; }

    // A date reads as the first instant of that day.
    Date instant(const icaltimetype& local) const;
    // The wall-clock time of the instant, without zone.
    icaltimetype dateTime(Date instant) const;
    // The day holding the instant.
    icaltimetype date(Date instant) const;

private:
    WallClock(Kind kind, std::string identifier, std::shared_ptr<ZoneOffsets> offsets, icaltimezone* zone);

    Kind kind_;
    std::string identifier_;
    std::shared_ptr<ZoneOffsets> offsets_;
    icaltimezone* definedZone_ = nullptr;
};

} // namespace platform::eventkit
