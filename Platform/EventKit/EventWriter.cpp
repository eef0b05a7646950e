/*
 * Turns an event's values into libical properties on a VEVENT. Values are replaced rather than
 * edited: the old properties of a kind are removed first, so writing twice leaves one of each.
 * Dates go through a DateForm, taken either from the event or from a DTSTART already in the
 * document, and dateProperty applies it. writeFields also sees to the VTIMEZONE that its dates'
 * TZID refers to, while writeRules touches the RRULEs alone.
 */
#include "Platform/EventKit/EventWriter.h"

#include "Platform/EventKit/EventStoreError.h"

#include <memory>
#include <unicode/vtzone.h>

namespace platform::eventkit {

namespace {
// An absent text leaves the component without the property, whereas an empty but present one is
// still written.
void writeText(icalcomponent* component, icalproperty_kind kind, const std::optional<std::string>& text) {
    removeProperties(component, kind);
    if (!text)
        return;
    icalproperty* property = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY:
        property = icalproperty_new_summary(text->c_str());
        break;
    case ICAL_LOCATION_PROPERTY:
        property = icalproperty_new_location(text->c_str());
        break;
    case ICAL_DESCRIPTION_PROPERTY:
        property = icalproperty_new_description(text->c_str());
        break;
    case ICAL_URL_PROPERTY:
        property = icalproperty_new_url(text->c_str());
        break;
    default:
        return;
    }
    icalcomponent_add_property(component, property);
}

void writeStamp(icalcomponent* component, icalproperty_kind kind, Date now) {
    removeProperties(component, kind);
    icaltimetype stamp = WallClock::utc().dateTime(now);
    // With the UTC zone set, libical writes the trailing Z; without it the stamp would read as
    // floating time.
    stamp.zone = icaltimezone_get_utc_timezone();
    icalcomponent_add_property(component, kind == ICAL_DTSTAMP_PROPERTY
                                              ? icalproperty_new_dtstamp(stamp)
                                              : icalproperty_new_lastmodified(stamp));
}

// Compares the identifiers exactly, case included. libical keeps the position of such a walk
// inside the calendar component, so a caller that is itself walking the calendar's children loses
// its place here.
bool definesTimeZone(const ICalendarDocument& document, const std::string& tzid) {
    icalcomponent* calendar = document.calendar();
    for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        icalproperty* property = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
        const char* defined = property ? icalproperty_get_tzid(property) : nullptr;
        if (defined && tzid == defined)
            return true;
    }
    return false;
}

// ICU writes the VTIMEZONE, so the file carries the rules this store reads it
// with. It starts a year before the date: a partial VTIMEZONE begins with the
// next change of offset, and readers such as ical.js read a time before an
// observance's start as UTC.
icalcomponent* vtimezoneFromIcu(const std::string& identifier, Date from) {
    std::unique_ptr<icu::VTimeZone> zone(
        icu::VTimeZone::createVTimeZoneByID(icu::UnicodeString::fromUTF8(identifier)));
    if (!zone)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // ICU counts in milliseconds, hence the factor of 1000. Going back 366 days spans a full year
    // even across a leap day: for 1 March 2025 the rules begin on 29 February 2024.
    zone->write(from.addingSeconds(-366 * 86400.0).unixSeconds() * 1000.0, text, status);
    if (U_FAILURE(status))
        return nullptr;
    std::string utf8;
    text.toUTF8String(utf8);
    // The caller owns the parsed component until it is added to a calendar.
    return icalcomponent_new_from_string(utf8.c_str());
}
} // namespace

void EventWriter::writeFields(ICalendarDocument& document, icalcomponent* component, const Event& event) {
    writeText(component, ICAL_SUMMARY_PROPERTY, event.title);
    writeText(component, ICAL_LOCATION_PROPERTY, event.location);
    writeText(component, ICAL_DESCRIPTION_PROPERTY, event.notes);
    writeText(component, ICAL_URL_PROPERTY, event.url);

    // One form serves start and end, so both are written in the same zone and of the same value
    // type.
    const DateForm form = formOf(document, event);
    addTimeZoneIfMissing(document, form.clock, event.startDate);
    removeProperties(component, ICAL_DTSTART_PROPERTY);
    removeProperties(component, ICAL_DTEND_PROPERTY);
    // iCalendar forbids DTEND beside DURATION, so an event that was stored with a duration must
    // lose it before its end is written.
    removeProperties(component, ICAL_DURATION_PROPERTY);
    icalcomponent_add_property(component, dateProperty(ICAL_DTSTART_PROPERTY, event.startDate, form));
    if (form.isDate) {
        // An all-day event ends with the day its end falls on, or with the day
        // before when the end is that day's first instant; it lasts a day at least.
        const icaltimetype startDay = form.clock.date(event.startDate);
        icaltimetype endDay = form.clock.date(event.endDate);
        // DTEND is exclusive. With a start on 3 May, an end at 5 May 00:00 stays 5 May and covers
        // the 3rd and 4th; an end at 4 May 15:00 is after that day's first instant and moves on to
        // 5 May as well.
        if (form.clock.instant(endDay) < event.endDate)
            icaltime_adjust(&endDay, 1, 0, 0, 0);
        // An event that starts and ends at 3 May 00:00 comes here with both days equal and gets 4
        // May as its end.
        if (icaltime_compare_date_only(endDay, startDay) <= 0) {
            endDay = startDay;
            icaltime_adjust(&endDay, 1, 0, 0, 0);
        }
        icalcomponent_add_property(component, icalproperty_new_dtend(endDay));
    } else {
        icalcomponent_add_property(component, dateProperty(ICAL_DTEND_PROPERTY, event.endDate, form));
    }
    writeStamp(component, ICAL_DTSTAMP_PROPERTY, now_);
    writeStamp(component, ICAL_LASTMODIFIED_PROPERTY, now_);
}

void EventWriter::writeRules(icalcomponent* component, const std::vector<RecurrenceRule>& rules) {
    // All rules are parsed before the component is touched, so a throw leaves the old RRULEs in
    // place. An empty list removes them all.
    std::vector<icalrecurrencetype> recurrences;
    for (const RecurrenceRule& rule : rules) {
        const icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.value.c_str());
        // libical tells of a rule it could not parse by this frequency.
        if (recurrence.freq == ICAL_NO_RECURRENCE)
            throw EventStoreError(EventStoreErrorCode::invalidRecurrenceRule, rule.value);
        recurrences.push_back(recurrence);
    }
    removeProperties(component, ICAL_RRULE_PROPERTY);
    for (const icalrecurrencetype& recurrence : recurrences)
        icalcomponent_add_property(component, icalproperty_new_rrule(recurrence));
}

DateForm EventWriter::formOf(const ICalendarDocument& document, const Event& event) {
    // Tested first, so an all-day event ignores any time zone identifier it carries: its days are
    // the same dates everywhere.
    if (event.isAllDay)
        return {true, zones_.floating()};
    if (!event.timeZoneIdentifier)
        return {false, zones_.floating()};
    if (auto clock = zones_.clockForTzid(*event.timeZoneIdentifier, document.calendar()))
        return {false, *clock};
    return {false, zones_.utc()};
}

// Reads the form from the stored DTSTART, so that exception and recurrence dates written with it
// match the series. Without a DTSTART the form is a floating date-time.
DateForm EventWriter::formOf(icalcomponent* component, const ICalendarDocument& document) {
    icalproperty* start = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    if (!start)
        return {false, zones_.floating()};
    const icaltimetype value = icalproperty_get_dtstart(start);
    // clockOf needs a list for the problems it meets; they are not passed on from here.
    std::vector<std::string> problems;
    return {value.is_date != 0, zones_.clockOf(start, value, document.calendar(), problems)};
}

// The property belongs to the caller until it is added to a component. A kind outside the switch
// gives null, so the result must be checked when the kind is not fixed.
icalproperty* EventWriter::dateProperty(icalproperty_kind kind, Date date, const DateForm& form) const {
    icaltimetype value = form.isDate ? form.clock.date(date) : form.clock.dateTime(date);
    if (!form.isDate && form.clock.kind() == WallClock::Kind::utc)
        value.zone = icaltimezone_get_utc_timezone();
    icalproperty* property = nullptr;
    switch (kind) {
    case ICAL_DTSTART_PROPERTY:
        property = icalproperty_new_dtstart(value);
        break;
    case ICAL_DTEND_PROPERTY:
        property = icalproperty_new_dtend(value);
        break;
    case ICAL_RECURRENCEID_PROPERTY:
        property = icalproperty_new_recurrenceid(value);
        break;
    case ICAL_EXDATE_PROPERTY:
        property = icalproperty_new_exdate(value);
        break;
    case ICAL_RDATE_PROPERTY: {
        icaldatetimeperiodtype recurrence{};
        recurrence.time = value;
        // In libical an RDATE holds either a time or a period; null times in the period mark this
        // one as a plain time.
        recurrence.period.start = recurrence.period.end = icaltime_null_time();
        property = icalproperty_new_rdate(recurrence);
        break;
    }
    default:
        return nullptr;
    }
    // A DATE value may not carry a TZID in iCalendar, so only date-times name their zone.
    if (const auto tzid = form.clock.tzid(); tzid && !form.isDate)
        icalproperty_add_parameter(property, icalparameter_new_tzid(tzid->c_str()));
    return property;
}

// Does nothing for a clock without a TZID or a zone the document already defines, so repeated
// saves add no duplicates. A zone for which ICU yields no component is left out without an error.
void EventWriter::addTimeZoneIfMissing(ICalendarDocument& document, const WallClock& clock, Date from) {
    const auto tzid = clock.tzid();
    if (!tzid || definesTimeZone(document, *tzid))
        return;
    if (icalcomponent* zone = vtimezoneFromIcu(*tzid, from))
        icalcomponent_add_component(document.calendar(), zone);
}

} // namespace platform::eventkit
