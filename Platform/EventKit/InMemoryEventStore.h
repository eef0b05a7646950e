#pragma once

#include "Platform/EventKit/ICalendarEventStore.h"

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace platform::eventkit {

// The operations whose next calls a test can make fail.
enum class StoreOperation { saveEvent, removeEvent, saveCalendar };

// An event store held in memory, for tests and probes: accounts, calendars
// (also read-only ones), the default calendar, the user's permission and
// answer, and failures are set up by hand. Starts with no account.
class InMemoryEventStore final : public ICalendarEventStore {
public:
    explicit InMemoryEventStore(EventStoreOptions options = {},
                                AuthorizationStatus status = AuthorizationStatus::fullAccess);

    void setAuthorizationStatus(AuthorizationStatus status);
    // What the user answers when a request for full access asks.
    void setAccessRequestAnswer(bool grants);
    // A request that asks fails with the error instead (absent: answers again).
    void setAccessRequestError(std::optional<EventStoreError> error);

    CalendarSource addSource(SourceType type, const std::string& title);
    // Adds a calendar as the account holds it, read-only ones included;
    // returns it with its new identifier.
    EventCalendar addCalendar(EventCalendar calendar);
    // The user deleting a calendar and its events.
    void removeCalendar(const std::string& calendarIdentifier);
    void setDefaultCalendar(std::optional<std::string> calendarIdentifier);

    // The next count calls of the operation fail with the error and change nothing.
    void failNext(StoreOperation operation, EventStoreError error, int count = 1);

    EventCalendar saveCalendar(const EventCalendar& calendar) override;
    Event saveEvent(const Event& event, Span span) override;
    void removeEvent(const Event& event, Span span) override;

private:
    class Memory;
    Memory& memory();
    void throwInjectedFailure(StoreOperation operation);

    std::map<StoreOperation, std::deque<EventStoreError>> failures_;
};

} // namespace platform::eventkit
