/*
 * Edits a recurring event inside its calendar document: the whole series, one occurrence, or
 * everything from one occurrence on. Exclusions, added dates and detached occurrences are tied to
 * the old occurrence times, so when a series moves they are taken out, shifted by the same number
 * of seconds and put back, either into the same document or into the one a split creates. Rules
 * are recomputed before anything is changed, because they are compared with the series as it was.
 */
#include "Platform/EventKit/SeriesEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::eventkit {

namespace {
// A VEVENT for one occurrence or one new series, from the master: keeps what
// this store does not edit (alarms, attendees, categories).
OwnedComponent cloneWithoutRecurrence(icalcomponent* master) {
    // The clone still carries the master's UID, which ties a detached occurrence to its series;
    // splitAt replaces it.
    OwnedComponent component(icalcomponent_new_clone(master));
    for (const auto kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY,
                            ICAL_EXRULE_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
        removeProperties(component.get(), kind);
    return component;
}

std::string recurrenceText(icalrecurrencetype recurrence) {
    char* text = icalrecurrencetype_as_string_r(&recurrence);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

// UNTIL of a series that ends just before the date, in the form its DTSTART
// gives: a date, a floating time, or UTC.
icaltimetype untilBefore(Date cut, const DateForm& form) {
    // UNTIL is inclusive, so it must fall before the cut. An all-day series cut at 10 June ends on
    // 9 June; a timed one cut at 09:00:00 ends at 08:59:59.
    if (form.isDate) {
        icaltimetype day = form.clock.date(cut);
        icaltime_adjust(&day, -1, 0, 0, 0);
        return day;
    }
    const Date last = cut.addingSeconds(-1);
    if (form.clock.kind() == WallClock::Kind::floating)
        return form.clock.dateTime(last);
    // A series in a time zone needs its UNTIL in UTC, and the zone set here is what marks the
    // value as UTC.
    icaltimetype until = WallClock::utc().dateTime(last);
    until.zone = icaltimezone_get_utc_timezone();
    return until;
}

icaltimetype shiftedUntil(const icaltimetype& until, double shift, const DateForm& form) {
    if (icaltime_is_null_time(until) || shift == 0)
        return until;
    // A date can move by whole days only, so the shift is rounded: one hour moves it by none, 25
    // hours by one.
    if (until.is_date) {
        icaltimetype day = until;
        icaltime_adjust(&day, static_cast<int>(std::lround(shift / 86400)), 0, 0, 0);
        return day;
    }
    // The shift is applied to the instant and the result is written back in the same form, UTC or
    // the series' own clock.
    const WallClock& clock = icaltime_is_utc(until) ? WallClock::utc() : form.clock;
    icaltimetype moved = clock.dateTime(clock.instant(until).addingSeconds(shift));
    moved.zone = until.zone;
    return moved;
}
} // namespace

Date SeriesEditor::instantOf(icalproperty* property, const icaltimetype& value) {
    const EventPart& master = series_.master();
    icaltimetype local = value;
    // The fields are read as plain local time; the clock that converts them supplies the zone.
    local.zone = nullptr;
    // An excluded day of a timed series stands for its occurrence on that day.
    if (value.is_date && !master.isAllDay) {
        local.is_date = 0;
        local.hour = master.startLocal.hour;
        local.minute = master.startLocal.minute;
        local.second = master.startLocal.second;
        return master.clock.instant(local);
    }
    std::vector<std::string> problems;
    return zones_.clockOf(property, value, document_.calendar(), problems).instant(local);
}

// Removes the exclusions, added dates and detached occurrences at or after from, and returns them
// as instants. The detached component for skip is removed as well but freed instead of returned,
// so pointers to it are dead afterwards.
SeriesEditor::SeriesDates SeriesEditor::takeDates(Date from, std::optional<Date> skip) {
    SeriesDates dates;
    icalcomponent* master = series_.master().component;
    std::vector<icalproperty*> taken;
    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); property;
         property = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        const Date date = instantOf(property, icalproperty_get_exdate(property));
        if (date >= from) {
            dates.excluded.push_back(date);
            // Only collected here: removing a property during the walk would disturb libical's
            // iterator, which is kept in the component itself.
            taken.push_back(property);
        }
    }
    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); property;
         property = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(property);
        // An RDATE holds either a plain time or a period; for a period, its start is the
        // occurrence.
        const icaltimetype start =
            icaltime_is_null_time(value.period.start) ? value.time : value.period.start;
        const Date date = instantOf(property, start);
        if (date >= from) {
            dates.added.push_back(date);
            taken.push_back(property);
        }
    }
    for (icalproperty* property : taken) {
        icalcomponent_remove_property(master, property);
        icalproperty_free(property);
    }
    for (icalcomponent* component : document_.events()) {
        icalproperty* property = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        if (!property)
            continue;
        // A detached occurrence is placed by the date it stands in for, not by its own start, so
        // one moved to another day still belongs to its original slot.
        const Date date = instantOf(property, icalproperty_get_recurrenceid(property));
        if (date < from)
            continue;
        icalcomponent_remove_component(document_.calendar(), component);
        // Once out of the calendar the component has no owner, so it is held here until it goes
        // into the result or is freed.
        OwnedComponent taken(component);
        if (!skip || !isSameSecond(*skip, date))
            dates.changed.emplace_back(date, std::move(taken));
    }
    return dates;
}

// Expects the master's new fields to be written already, since the dates take the form its start
// now has. If an occurrence moves from 09:00 to 10:00, the shift is 3600 and an exclusion at 09:00
// is written back at 10:00.
void SeriesEditor::putDates(ICalendarDocument& target, icalcomponent* master, SeriesDates dates, double shift,
                            const std::string& uid) {
    const DateForm form = writer_.formOf(master, target);
    for (const Date date : dates.excluded)
        icalcomponent_add_property(
            master, writer_.dateProperty(ICAL_EXDATE_PROPERTY, date.addingSeconds(shift), form));
    for (const Date date : dates.added)
        icalcomponent_add_property(
            master, writer_.dateProperty(ICAL_RDATE_PROPERTY, date.addingSeconds(shift), form));
    for (auto& [date, component] : dates.changed) {
        icalcomponent_set_uid(component.get(), uid.c_str());
        removeProperties(component.get(), ICAL_RECURRENCEID_PROPERTY);
        icalcomponent_add_property(component.get(), writer_.dateProperty(ICAL_RECURRENCEID_PROPERTY,
                                                                         date.addingSeconds(shift), form));
        // The calendar takes over ownership with release.
        icalcomponent_add_component(target.calendar(), component.release());
    }
}

std::vector<RecurrenceRule> SeriesEditor::continuedRules(const Event& event, double shift,
                                                         std::optional<Date> countFrom) {
    const std::vector<std::string>& seriesRules = series_.ruleValues();
    const DateForm form{series_.master().isAllDay, series_.master().clock};
    std::vector<RecurrenceRule> rules;
    for (const RecurrenceRule& rule : event.recurrenceRules) {
        icalrecurrencetype recurrence = icalrecurrencetype_from_string(rule.value.c_str());
        // Both sides are compared in libical's spelling. A rule not found in the series is new or
        // edited, so it is kept exactly as given; only an unchanged one has its end adapted.
        const auto same = std::find(seriesRules.begin(), seriesRules.end(), recurrenceText(recurrence));
        if (recurrence.freq == ICAL_NO_RECURRENCE || same == seriesRules.end()) {
            rules.push_back(rule);
            continue;
        }
        recurrence.until = shiftedUntil(recurrence.until, shift, form);
        if (countFrom && recurrence.count > 0) {
            const auto reach =
                series_.ruleReach(static_cast<std::size_t>(same - seriesRules.begin()), *countFrom);
            // With COUNT=10 and 4 instances before the split, 6 remain for the new series. The
            // floor of 1 matters because a count of 0 would mean no limit.
            recurrence.count = std::max(1, recurrence.count - reach.instancesBefore);
        }
        rules.push_back({recurrenceText(recurrence)});
    }
    return rules;
}

void SeriesEditor::updateMaster(const SeriesOccurrence& occurrence, const Event& event) {
    const double shift = event.startDate.timeIntervalSince(occurrence.occurrenceDate);
    const auto rules = continuedRules(event, shift, std::nullopt);
    icalcomponent* master = series_.master().component;
    // Takes all dates, and drops the edited occurrence's own detached version because the master
    // now carries that edit. It runs before writeFields so that the dates are read against the old
    // start.
    SeriesDates dates = takeDates(Date::distantPast(), occurrence.occurrenceDate);
    writer_.writeFields(document_, master, event);
    writer_.writeRules(master, rules);
    putDates(document_, master, std::move(dates), shift, series_.uid());
}

void SeriesEditor::detach(const SeriesOccurrence& occurrence, const Event& event) {
    // An occurrence that is already detached is edited in place and keeps its RECURRENCE-ID.
    // Otherwise a copy of the master is added, identified by the original date even if the event's
    // start has moved.
    icalcomponent* component = occurrence.isDetached ? occurrence.part->component : nullptr;
    if (!component) {
        const EventPart& master = series_.master();
        OwnedComponent clone = cloneWithoutRecurrence(master.component);
        icalcomponent_add_property(clone.get(),
                                   writer_.dateProperty(ICAL_RECURRENCEID_PROPERTY, occurrence.occurrenceDate,
                                                        {master.isAllDay, master.clock}));
        component = clone.release();
        icalcomponent_add_component(document_.calendar(), component);
    }
    writer_.writeFields(document_, component, event);
}

void SeriesEditor::exclude(const SeriesOccurrence& occurrence) {
    const EventPart& master = series_.master();
    // Dropping the detached component alone would let the rule produce the occurrence again, so
    // the exclusion is added in both cases.
    if (occurrence.isDetached) {
        icalcomponent_remove_component(document_.calendar(), occurrence.part->component);
        icalcomponent_free(occurrence.part->component);
    }
    icalcomponent_add_property(master.component,
                               writer_.dateProperty(ICAL_EXDATE_PROPERTY, occurrence.occurrenceDate,
                                                    {master.isAllDay, master.clock}));
}

void SeriesEditor::endBefore(Date cut) {
    const EventPart& master = series_.master();
    const DateForm form{master.isAllDay, master.clock};
    for (std::size_t rule = 0; rule < series_.ruleValues().size(); ++rule) {
        // A rule that ends before the cut keeps its own end; an UNTIL here would only replace it
        // with a later one.
        if (!series_.ruleReach(rule, cut).reachesDate)
            continue;
        icalproperty* property = series_.ruleProperty(rule);
        icalrecurrencetype recurrence = icalproperty_get_rrule(property);
        // RECUR allows COUNT or UNTIL but not both, so the count is cleared.
        recurrence.count = 0;
        recurrence.until = untilBefore(cut, form);
        icalproperty_set_rrule(property, recurrence);
    }
    // The result is discarded, which frees the detached occurrences from the cut on.
    takeDates(cut, std::nullopt);
}

ICalendarDocument SeriesEditor::splitAt(const SeriesOccurrence& occurrence, const Event& event,
                                        const std::string& uid) {
    const double shift = event.startDate.timeIntervalSince(occurrence.occurrenceDate);
    // Must come before endBefore, which rewrites the COUNT and UNTIL this reads.
    const auto rules = continuedRules(event, shift, occurrence.occurrenceDate);
    ICalendarDocument next = ICalendarDocument::makeEmpty();
    // The new document needs its own copies of the time zones that its times may refer to.
    for (icalcomponent* zone =
             icalcomponent_get_first_component(document_.calendar(), ICAL_VTIMEZONE_COMPONENT);
         zone; zone = icalcomponent_get_next_component(document_.calendar(), ICAL_VTIMEZONE_COMPONENT))
        icalcomponent_add_component(next.calendar(), icalcomponent_new_clone(zone));
    icalcomponent* master = cloneWithoutRecurrence(series_.master().component).release();
    icalcomponent_set_uid(master, uid.c_str());
    icalcomponent_add_component(next.calendar(), master);
    writer_.writeFields(next, master, event);
    writer_.writeRules(master, rules);
    // Later dates and detached occurrences move from the old document to the new one, under the
    // new UID. This has to precede endBefore, which would otherwise take and free them.
    putDates(next, master, takeDates(occurrence.occurrenceDate, occurrence.occurrenceDate), shift, uid);
    endBefore(occurrence.occurrenceDate);
    return next;
}

} // namespace platform::eventkit
