#pragma once

#include "Platform/EventKit/CalendarStorage.h"
#include "Platform/EventKit/EventSeries.h"
#include "Platform/EventKit/EventStore.h"
#include "Platform/EventKit/EventStoreOptions.h"
#include "Platform/EventKit/ICalendarDocument.h"
#include "Platform/EventKit/TimeZoneResolver.h"
#include "Platform/Foundation/Logger.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::eventkit {

// An event store whose events are iCalendar texts in a storage, read and
// expanded with libical: the logic both backends share. An event's
// identifier is its calendar's identifier, "/", and its item's name, then in
// an item of several events "/" and its UID. Items are parsed again only when
// their version changes.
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
    // Where an event lives: its calendar, its item and, in an item of several
    // events, its UID.
    struct Location {
        EventCalendar calendar;
        std::string name;
        std::optional<std::string> uid;
    };
    // What one query found of one event, kept for the next query of the same interval.
    struct Expansion {
        Date from;
        Date until;
        bool endsPastHorizon = false;
        EventCalendar calendar;
        // What every occurrence of a part shares.
        std::vector<Event> parts;
        struct Occurrence {
            std::size_t part;
            Date occurrenceDate;
            Date start;
            Date end;
            bool isDetached;
        };
        std::vector<Occurrence> occurrences;
        // Where the event cut what the query covered.
        std::optional<Date> coveredUntil;
        std::vector<std::string> problems;
    };
    // One event of an item as queries read it; the series points into the document.
    struct ReadEvent {
        std::optional<std::string> uid;
        std::unique_ptr<ICalendarDocument> document;
        std::optional<EventSeries> series;
        std::optional<Expansion> expansion;
    };
    // An item as last read, kept while the storage gives the same version.
    struct ReadFile {
        std::string version;
        std::string origin;
        std::vector<ReadEvent> events;
        // What reading found, told with each query's own findings.
        std::vector<std::string> problems;
        // Every event the item holds was read.
        bool isComplete = true;
        // Lines told of this version, so that none is told twice.
        std::set<std::string> told;
    };
    // One item read for an edit: the whole item, and the event's own document
    // when the item holds several; the series points into the event's document.
    struct EditItem {
        Location location;
        ICalendarDocument file;
        std::optional<ICalendarDocument> own;
        std::optional<EventSeries> series;

        ICalendarDocument& document() { return own ? *own : file; }
        // The item with the edited event in it.
        std::string text();
    };

    bool hasAccess() const;
    void requireAccess() const;
    static std::string identifierOf(const Location& location);
    std::optional<Location> locate(const std::string& eventIdentifier) const;
    // The item as last read, read again when its version changed (unlisted:
    // its text is read to learn its version); null when it cannot be read.
    ReadFile* readFile(const std::string& calendarIdentifier, const std::string& name,
                       const std::string* listedVersion) const;
    ReadFile parseFile(const CalendarStorage::Item& item) const;
    const ReadEvent* readEvent(const Location& location) const;
    Expansion expand(const ReadEvent& read, const Location& location, Date from, Date until,
                     bool endsPastHorizon, Date horizon) const;
    EditItem readForEdit(const std::string& eventIdentifier, TimeZoneResolver& zones) const;
    // What every occurrence of the part shares: all but its dates and detached flag.
    Event makePart(const EventCalendar& calendar, const std::string& identifier, const EventSeries& series,
                   const EventPart& part) const;
    // The part's event at the occurrence's dates; the occurrence's part is not read.
    static Event withOccurrence(Event part, const SeriesOccurrence& occurrence);
    Event makeEvent(const EventCalendar& calendar, const std::string& identifier, const EventSeries& series,
                    const SeriesOccurrence& occurrence) const;
    Event readBack(const Location& location, Date occurrenceDate) const;
    void tell(ReadFile& file, std::vector<std::string> problems) const;

    std::unique_ptr<CalendarStorage> storage_;
    EventStoreOptions options_;
    platform::Logger logger_;
    // Zones the kept items were read with; clocks of zones a file defines point into its document.
    mutable TimeZoneResolver zones_;
    mutable std::map<std::pair<std::string, std::string>, std::unique_ptr<ReadFile>> files_;
};

} // namespace platform::eventkit
