#pragma once

#include "Platform/EventKit/CalendarStorage.h"
#include "Platform/EventKit/EventStore.h"
#include "Platform/EventKit/EventStoreOptions.h"
#include "Platform/Foundation/Logger.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::eventkit {

class EventSeries;
class TimeZoneResolver;
struct SeriesOccurrence;

// An event store whose events are iCalendar texts in a storage, read and
// expanded with libical: the logic both backends share. An event's
// identifier is its calendar's identifier, "/", and its item's name, then in
// an item of several events "/" and its UID. Items are parsed again only when
// their version changes.
class ICalendarEventStore : public EventStore {
public:
    ICalendarEventStore(std::unique_ptr<CalendarStorage> storage, EventStoreOptions options);
    ~ICalendarEventStore() override;

    AuthorizationStatus authorizationStatus() const override;
    void requestFullAccessToEvents(AccessCompletion completion) override;
    std::vector<EventCalendar> calendars() const override;
    std::optional<EventCalendar> calendarWithIdentifier(const std::string& identifier) const override;
    std::optional<EventCalendar> defaultCalendarForNewEvents() const override;
    std::vector<CalendarSource> sources() const override;
    EventCalendar saveCalendar(const EventCalendar& calendar) override;
    EventQueryResult events(Date start, Date end, const std::vector<EventCalendar>& calendars) const override;
    EventQueryResult eventsReusing(Date start, Date end, const std::vector<EventCalendar>& calendars,
                                   const std::function<bool(std::uint64_t)>& isHeld,
                                   std::uint64_t heldResult) const override;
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
    // The reading itself stays in the .cpp, so that users of a store need no libical.
    struct Expansion;
    struct ReadEvent;
    struct ReadFile;
    struct EditItem;
    // What a query reads up to, and the horizon that cut it.
    struct Bounds {
        Date from;
        Date until;
        bool endsPastHorizon = false;
        Date horizon;
    };
    // The last reusing query's result, kept to be patched by the next.
    struct KeptOccurrence;
    struct KeptFile;
    struct KeptCalendar;
    struct Revisit;
    struct KeptResult;
    // Of one item read for a query: each event's expansion number, and from
    // which end of a read the item is looked at again (at every query when
    // reading it told something).
    struct FileRead {
        std::vector<std::uint64_t> numbers;
        std::optional<Date> revisitAt;
    };

    bool hasAccess() const;
    void requireAccess() const;
    static std::string identifierOf(const Location& location);
    std::optional<Location> locate(const std::string& eventIdentifier) const;
    // The item as last read, read again when its version changed (its text
    // is read to learn its version); null when it cannot be read.
    ReadFile* readFile(const std::string& calendarIdentifier, const std::string& name) const;
    // The listed item as last read, or read again where its version changed;
    // null when it cannot be read.
    std::shared_ptr<ReadFile> readEntry(const std::string& calendarIdentifier,
                                        const CalendarStorage::Entry& entry) const;
    // The listing's items in its order, each as last read or read again where
    // its listed version changed; null where one cannot be read. The calendar
    // keeps the items its listing holds, and no others.
    std::vector<std::shared_ptr<ReadFile>> readListed(const std::string& calendarIdentifier,
                                                      const CalendarStorage::Listing& listing) const;
    // Reads the item into the slot unless the slot holds its version already;
    // false when it cannot be read, the slot left as it was.
    bool refresh(std::shared_ptr<ReadFile>& slot, const std::string& calendarIdentifier,
                 const std::string& name) const;
    ReadFile parseFile(const CalendarStorage::Item& item) const;
    const ReadEvent* readEvent(const Location& location) const;
    EventQueryResult query(Date start, Date end, const std::vector<EventCalendar>& calendars,
                           const std::function<bool(std::uint64_t)>* isHeld, std::uint64_t heldResult) const;
    // Every listed item of the calendars read and expanded; the result kept
    // for a reusing query when every listing can tell its changes.
    EventQueryResult readInFull(const std::vector<EventCalendar>& calendars, const Bounds& bounds,
                                const std::function<bool(std::uint64_t)>* isHeld) const;
    // The kept result patched at the items changed since and at those due a
    // look again, told as a change of it; absent when a listing cannot tell
    // what changed.
    std::optional<EventQueryResult> readChanges(KeptResult& kept, const Bounds& bounds) const;
    // Expands the item's events for the query and tells what reading them
    // found. Appends each occurrence to found, but those of events whose
    // expansion is still the one held gives.
    FileRead readForQuery(ReadFile& file, std::uint32_t calendarIndex, const EventCalendar& calendar,
                          const Bounds& bounds, const std::vector<std::uint64_t>* held,
                          std::vector<KeptOccurrence>& found, EventQueryResult& result) const;
    // The read's expansion for the interval, kept when it gives the same occurrences.
    const Expansion& expansionFor(ReadEvent& read, const EventCalendar& calendar, const std::string& name,
                                  Date from, Date until, bool endsPastHorizon, Date horizon) const;
    Expansion expand(const ReadEvent& read, const EventCalendar& calendar, const std::string& name, Date from,
                     Date until, bool endsPastHorizon, Date horizon) const;
    static void settle(Expansion& expansion, const EventSeries& series, Date horizon);
    EditItem readForEdit(const std::string& eventIdentifier, TimeZoneResolver& zones) const;
    // Writes the occurrence of the series onto a new event, as a query makes every event in place.
    static void describe(Event& event, const EventCalendar& calendar, const std::string& identifier,
                         const EventSeries& series, const SeriesOccurrence& occurrence);
    // Writes the kept occurrence onto a new event, from its event's current expansion.
    static void describe(Event& event, const KeptOccurrence& occurrence);
    Event makeEvent(const EventCalendar& calendar, const std::string& identifier, const EventSeries& series,
                    const SeriesOccurrence& occurrence) const;
    Event readBack(const Location& location, Date occurrenceDate) const;
    void tell(ReadFile& file, std::vector<std::string> problems) const;

    std::unique_ptr<CalendarStorage> storage_;
    EventStoreOptions options_;
    platform::Logger logger_;
    // Zones the kept items were read with; clocks of zones a file defines point into its document.
    mutable std::unique_ptr<TimeZoneResolver> zones_;
    // The kept items by calendar, each calendar's in name order.
    using ReadFiles = std::vector<std::shared_ptr<ReadFile>>;
    mutable std::map<std::string, ReadFiles, std::less<>> files_;
    // The last number given to an expansion, and to a kept result.
    mutable std::uint64_t expansionNumber_ = 0;
    mutable std::uint64_t resultNumber_ = 0;
    mutable std::unique_ptr<KeptResult> keptResult_;
};

} // namespace platform::eventkit
