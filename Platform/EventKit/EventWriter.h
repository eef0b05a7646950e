#pragma once

#include "Platform/EventKit/Event.h"
#include "Platform/EventKit/ICalendarDocument.h"
#include "Platform/EventKit/RecurrenceRule.h"
#include "Platform/EventKit/TimeZoneResolver.h"
#include "Platform/EventKit/WallClock.h"
#include "Platform/Foundation/Date.h"

#include <libical/ical.h>
#include <vector>

namespace platform::eventkit {

// How a series writes the dates of its occurrences (RECURRENCE-ID, EXDATE,
// RDATE, UNTIL): as its DTSTART is written.
struct DateForm {
    bool isDate = false;
    WallClock clock;
};

// Writes an event's values onto VEVENTs the way calendar files hold them.
class EventWriter {
public:
    EventWriter(TimeZoneResolver& zones, Date now) : zones_(zones), now_(now) {}

    // Title, location, notes, link, start and end, and the stamps of a change.
    // A zone ICU knows gets its VTIMEZONE in the document; a zone neither ICU
    // nor the document knows is written in UTC, which keeps the instants.
    void writeFields(ICalendarDocument& document, icalcomponent* component, const Event& event);
    // Replaces the VEVENT's RRULEs; throws invalidRecurrenceRule for one libical cannot read.
    void writeRules(icalcomponent* component, const std::vector<RecurrenceRule>& rules);
    DateForm formOf(const ICalendarDocument& document, const Event& event);
    DateForm formOf(icalcomponent* component, const ICalendarDocument& document);
    // A RECURRENCE-ID, EXDATE, RDATE, DTSTART or DTEND property of the date in that form.
    icalproperty* dateProperty(icalproperty_kind kind, Date date, const DateForm& form) const;

private:
    void addTimeZoneIfMissing(ICalendarDocument& document, const WallClock& clock, Date from);

    TimeZoneResolver& zones_;
    Date now_;
};

} // namespace platform::eventkit
