#pragma once

#include "Platform/EventKit/Event.h"
#include "Platform/EventKit/EventSeries.h"
#include "Platform/EventKit/EventWriter.h"
#include "Platform/EventKit/ICalendarDocument.h"
#include "Platform/EventKit/OwnedComponent.h"
#include "Platform/EventKit/TimeZoneResolver.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::eventkit {

// Applies one save or removal to the document of one calendar item. The
// series must have been read from that document; after an edit it no longer
// describes it, so each editor makes one edit.
class SeriesEditor {
public:
    SeriesEditor(ICalendarDocument& document, const EventSeries& series, TimeZoneResolver& zones,
                 EventWriter& writer)
        : document_(document), series_(series), zones_(zones), writer_(writer) {}

    // A single event, or a whole series saved from its first occurrence: the
    // master takes the event's values and rules, and the series' excluded,
    // added and changed dates move as far as its start did.
    void updateMaster(const SeriesOccurrence& occurrence, const Event& event);
    // The occurrence alone takes the event's values.
    void detach(const SeriesOccurrence& occurrence, const Event& event);
    // The occurrence alone is removed.
    void exclude(const SeriesOccurrence& occurrence);
    // The series keeps only what starts before the date.
    void endBefore(Date cut);
    // The series ends before the occurrence, and the occurrence and every
    // later one become a new series under the uid with the event's values. An
    // unchanged rule with a COUNT continues the count.
    ICalendarDocument splitAt(const SeriesOccurrence& occurrence, const Event& event, const std::string& uid);

private:
    // What a series holds besides its rules, lifted out of the document.
    struct SeriesDates {
        std::vector<Date> excluded;
        std::vector<Date> added;
        std::vector<std::pair<Date, OwnedComponent>> changed;
    };

    // Takes out the dates from the given one on; the changed occurrence at
    // skip is dropped.
    SeriesDates takeDates(Date from, std::optional<Date> skip);
    void putDates(ICalendarDocument& target, icalcomponent* master, SeriesDates dates, double shift,
                  const std::string& uid);
    Date instantOf(icalproperty* property, const icaltimetype& value);
    // Rules of the event that are rules of the series keep their UNTIL moved
    // by the shift and, counting from the date, the rest of their COUNT.
    std::vector<RecurrenceRule> continuedRules(const Event& event, double shift,
                                               std::optional<Date> countFrom);

    ICalendarDocument& document_;
    const EventSeries& series_;
    TimeZoneResolver& zones_;
    EventWriter& writer_;
};

} // namespace platform::eventkit
