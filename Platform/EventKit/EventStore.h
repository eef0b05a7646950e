#pragma once

#include "Platform/EventKit/AuthorizationStatus.h"
#include "Platform/EventKit/CalendarSource.h"
#include "Platform/EventKit/Event.h"
#include "Platform/EventKit/EventCalendar.h"
#include "Platform/EventKit/EventQueryResult.h"
#include "Platform/EventKit/EventStoreError.h"
#include "Platform/EventKit/Span.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::eventkit {

// The user's calendars and their events. Every call blocks and fails with
// EventStoreError. Without full access, reads find nothing and writes fail
// with notAuthorized. Not thread-safe: one caller at a time.
class EventStore {
public:
    // Whether access was granted, or the error that kept the request from
    // being answered; runs exactly once, on any thread.
    using AccessCompletion = std::function<void(bool granted, const std::optional<EventStoreError>& error)>;

    virtual ~EventStore() = default;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestFullAccessToEvents(AccessCompletion completion) = 0;

    // Every event calendar, in the store's order.
    virtual std::vector<EventCalendar> calendars() const = 0;
    virtual std::optional<EventCalendar> calendarWithIdentifier(const std::string& identifier) const = 0;
    virtual std::optional<EventCalendar> defaultCalendarForNewEvents() const = 0;
    // Every account, in the store's order.
    virtual std::vector<CalendarSource> sources() const = 0;
    // Creates the calendar when its identifier is empty (in its source, which
    // must allow new calendars), else changes its title and colour. Returns
    // the calendar as saved.
    virtual EventCalendar saveCalendar(const EventCalendar& calendar) = 0;

    // The occurrences in the given calendars that overlap [start, end]: they
    // start no later than end and end after start (an instant event at
    // start counts). Recurring series give one event per occurrence. Ordered
    // by start; ties keep the calendars' order, then the store's order of
    // events. An empty calendar list finds nothing.
    virtual EventQueryResult events(Date start, Date end,
                                    const std::vector<EventCalendar>& calendars) const = 0;
    // The same query, with each occurrence's origin. One of an expansion the
    // caller holds from an earlier query gets no event, its origin held: the
    // caller has it. A store that numbers no expansions gives every origin as
    // none. When the caller holds the whole result numbered heldResult of the
    // same query (calendars, start and end), the store may tell this one as a
    // change of it; 0 names none.
    virtual EventQueryResult eventsReusing(Date start, Date end, const std::vector<EventCalendar>& calendars,
                                           const std::function<bool(std::uint64_t)>& isHeld,
                                           std::uint64_t heldResult) const {
        EventQueryResult result = events(start, end, calendars);
        result.origins.resize(result.events.size());
        return result;
    }
    // The event, for a series its first occurrence.
    virtual std::optional<Event> eventWithIdentifier(const std::string& identifier) const = 0;

    // Saves a new event (the span does not matter) or changes an existing one:
    // with thisEvent only the given occurrence, with futureEvents it and every
    // later occurrence (a series split there keeps the earlier occurrences
    // under its identifier, the later ones become a new event). Returns the
    // saved occurrence with the identifiers the store assigned.
    virtual Event saveEvent(const Event& event, Span span) = 0;
    // Removes the given occurrence, or it and every later one.
    virtual void removeEvent(const Event& event, Span span) = 0;

    // Tells the observer after a calendar was created, changed or removed,
    // on the thread that changed it. Any thread may observe.
    [[nodiscard]] Subscription observeCalendarChanges(std::function<void()> observer) {
        return calendarChanges_.addObserver(
            "calendars", [observer = std::move(observer)](const Notification&) { observer(); });
    }

protected:
    void reportCalendarChange() { calendarChanges_.post("calendars"); }

private:
    NotificationCenter calendarChanges_;
};

} // namespace platform::eventkit
