#pragma once

#include "Platform/EventKit/AuthorizationStatus.h"
#include "Platform/EventKit/CalendarSource.h"
#include "Platform/EventKit/EventCalendar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::eventkit {

// Where an iCalendar event store keeps its calendars, with one iCalendar
// text per event (a single event, or a series with its changed occurrences).
// Item names are the storage's own; writes fail with EventStoreError.
class CalendarStorage {
public:
    struct Item {
        std::string name;
        std::string text;
        // Names the item in log lines (a file's path).
        std::string origin;
        // Changes whenever the text may have changed.
        std::string version;
    };
    // One item a calendar lists, without its text.
    struct Entry {
        std::string name;
        std::string version;
    };
    // Where a calendar's listing stood in what the storage can tell of its changes.
    struct ListingMark {
        std::uint64_t watch = 0;
        std::uint64_t reports = 0;
    };
    struct Listing {
        std::vector<Entry> entries;
        // False when something the calendar holds could not be listed (the
        // storage says why): what is missing may still be there.
        bool isComplete = true;
        // Set when the storage can tell what changes from here on
        // (listChanges()); the entries are then in name order.
        std::optional<ListingMark> mark;
    };
    // The items whose entries may have changed since a mark, each as the
    // calendar lists it now, and where that leaves the listing.
    struct ListingChanges {
        // In name order.
        std::vector<Entry> listed;
        std::vector<std::string> gone;
        ListingMark upTo;
    };

    virtual ~CalendarStorage() = default;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void setAuthorizationStatus(AuthorizationStatus status) = 0;
    // The user's answer when asked for full access.
    virtual bool userGrantsAccess() = 0;

    virtual std::vector<CalendarSource> sources() const = 0;
    // In the storage's order.
    virtual std::vector<EventCalendar> calendars() const = 0;
    virtual std::optional<std::string> defaultCalendarIdentifier() const = 0;
    // Gives the calendar a new identifier and keeps it.
    virtual EventCalendar createCalendar(const EventCalendar& calendar) = 0;
    virtual void updateCalendar(const EventCalendar& calendar) = 0;

    // In the storage's order; only calendars that calendars() lists hold items.
    virtual Listing list(const std::string& calendarIdentifier) const = 0;
    // Absent when that cannot be told: the calendar is then listed again.
    virtual std::optional<ListingChanges> listChanges(const std::string& calendarIdentifier,
                                                      const ListingMark& mark) const {
        return std::nullopt;
    }
    // Absent when the item is not there or cannot be read (the storage says why).
    virtual std::optional<Item> item(const std::string& calendarIdentifier,
                                     const std::string& name) const = 0;
    // The name of a new item for an identifier the store generated, never
    // for one read from a file.
    virtual std::string itemName(const std::string& generatedIdentifier) const = 0;
    virtual void writeItem(const std::string& calendarIdentifier, const std::string& name,
                           const std::string& text) = 0;
    virtual void removeItem(const std::string& calendarIdentifier, const std::string& name) = 0;
};

} // namespace platform::eventkit
