#pragma once

#include "Platform/EventKit/CalendarStorage.h"
#include "Platform/EventKit/EventStore.h"
#include "Platform/EventKit/EventStoreOptions.h"
#include "Platform/Foundation/Logger.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::eventkit {

// The reading itself stays in the .cpp, so that users of a store need no libical.
class EventSeries;
class TimeZoneResolver;
struct EventPart;
struct SeriesOccurrence;

// An event store whose events are iCalendar texts in a storage, read and
// expanded with libical: the logic both backends share. An event's
// identifier is its calendar's identifier, "/", and its item's name.
class ICalendarEventStore : public EventStore {
public:
    ICalendarEventStore(std::unique_ptr<CalendarStorage> storage, EventStoreOptions options);

    AuthorizationStatus authorizationStatus() const override;
    void requestFullAccessToEvents(AccessCompletion completion) override;
    std::vector<EventCalendar> calendars() const override;
    std::optional<EventCalendar> calendarWithIdentifier(const std::string& identifier) const override;
    std::optional<EventCalendar> defaultCalendarForNewEvents() const override;
    std::vector<CalendarSource> sources() const override;
    EventCalendar saveCalendar(const EventCalendar& calendar) override;
    EventQueryResult events(Date start, Date end, const std::vector<EventCalendar>& calendars) const override;
    std::optional<Event> eventWithIdentifier(const std::string& identifier) const override;
    Event saveEvent(const Event& event, Span span) override;
    void removeEvent(const Event& event, Span span) override;

protected:
    CalendarStorage& storage() { return *storage_; }

private:
    struct Location {
        EventCalendar calendar;
        std::string name;
    };
    // One item read for an edit; the series points into the document.
    struct ReadItem;

    bool hasAccess() const;
    void requireAccess() const;
    std::optional<Location> locate(const std::string& eventIdentifier) const;
    std::optional<ReadItem> read(const Location& location, TimeZoneResolver& zones) const;
    ReadItem readForEdit(const std::string& eventIdentifier, TimeZoneResolver& zones) const;
    // What every occurrence of the part shares: all but its dates and detached flag.
    Event makePart(const EventCalendar& calendar, const std::string& name, const EventSeries& series,
                   const EventPart& part) const;
    // The part's event at the occurrence's dates; the occurrence's part is not read.
    static Event withOccurrence(Event part, const SeriesOccurrence& occurrence);
    Event makeEvent(const EventCalendar& calendar, const std::string& name, const EventSeries& series,
                    const SeriesOccurrence& occurrence) const;
    Event readBack(const EventCalendar& calendar, const std::string& name, Date occurrenceDate) const;
    void logProblems(const std::string& origin, const std::vector<std::string>& problems) const;

    std::unique_ptr<CalendarStorage> storage_;
    EventStoreOptions options_;
    platform::Logger logger_;
};

} // namespace platform::eventkit
