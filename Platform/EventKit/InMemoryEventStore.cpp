/*
 * Keeps accounts, calendars and their event items in plain vectors and serves them to the
 * iCalendar-based store through the storage interface it expects. The nested storage object is
 * handed to the base class on construction, and the store reaches it again through a downcast; the
 * set-up methods go straight to it. Calendar additions and removals are also reported as changes.
 * Saves and removals first consult a queue of planned failures, and only when none is waiting do
 * they run the base class's real logic against the vectors.
 */
#include "Platform/EventKit/InMemoryEventStore.h"

#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <utility>

namespace platform::eventkit {

class InMemoryEventStore::Memory final : public CalendarStorage {
public:
    explicit Memory(AuthorizationStatus status) : status_(status) {}

    AuthorizationStatus authorizationStatus() const override { return status_; }
    void setAuthorizationStatus(AuthorizationStatus status) override { status_ = status; }
    // Answers with the configured value and leaves status_ as it was. A configured error takes
    // precedence over the answer and is not used up by being thrown: it recurs on later calls
    // until setRequestError clears it, unlike the failures queued by failNext.
    bool userGrantsAccess() override {
        if (requestError_)
            throw *requestError_;
        return grants_;
    }

    std::vector<CalendarSource> sources() const override { return sources_; }
    std::vector<EventCalendar> calendars() const override {
        std::vector<EventCalendar> calendars;
        for (const Calendar& calendar : calendars_)
            calendars.push_back(calendar.calendar);
        return calendars;
    }
    std::optional<std::string> defaultCalendarIdentifier() const override { return defaultCalendar_; }
    EventCalendar createCalendar(const EventCalendar& calendar) override {
        EventCalendar created = calendar;
        // Replaces whatever identifier the caller filled in, so two calendars added from the same
        // description stay distinct.
        created.calendarIdentifier = makeUuidString();
        calendars_.push_back({created, {}});
        return created;
    }
    void updateCalendar(const EventCalendar& calendar) override {
        // Only the description is replaced; the items stay. An unknown identifier changes nothing
        // and raises no error, whereas writeItem throws for one.
        if (Calendar* stored = find(calendar.calendarIdentifier))
            stored->calendar = calendar;
    }

    // An unknown calendar gives an empty listing, the same as a calendar without items.
    Listing list(const std::string& calendarIdentifier) const override {
        Listing listing;
        if (const Calendar* calendar = find(calendarIdentifier))
            for (const Item& item : calendar->items)
                listing.entries.push_back({item.name, item.version});
        return listing;
    }
    std::optional<Item> item(const std::string& calendarIdentifier, const std::string& name) const override {
        if (const Calendar* calendar = find(calendarIdentifier))
            for (const Item& item : calendar->items)
                if (item.name == name)
                    return item;
        return std::nullopt;
    }
    std::string itemName(const std::string& generatedIdentifier) const override {
        return generatedIdentifier;
    }
    void writeItem(const std::string& calendarIdentifier, const std::string& name,
                   const std::string& text) override {
        Calendar* calendar = find(calendarIdentifier);
        if (!calendar)
            throw EventStoreError(EventStoreErrorCode::noCalendar);
        // One counter serves all calendars, so a version is not repeated even when an item is
        // rewritten with the same text, or removed and written again under its old name. It is
        // raised after the calendar check, so a refused write uses up no number.
        const std::string version = std::to_string(++writes_);
        // A name is unique within its calendar: an existing item is overwritten in place and keeps
        // its position, and only an unknown name adds one at the end.
        for (Item& item : calendar->items)
            if (item.name == name) {
                item.text = text;
                item.version = version;
                return;
            }
        calendar->items.push_back({name, text, "memory:" + calendarIdentifier + "/" + name, version});
    }
    void removeItem(const std::string& calendarIdentifier, const std::string& name) override {
        // Removing an item or calendar that is not there is no error.
        if (Calendar* calendar = find(calendarIdentifier))
            std::erase_if(calendar->items, [&](const Item& item) { return item.name == name; });
    }

    void setAnswer(bool grants) { grants_ = grants; }
    void setRequestError(std::optional<EventStoreError> error) { requestError_ = std::move(error); }
    CalendarSource addSource(SourceType type, const std::string& title) {
        sources_.push_back({makeUuidString(), type, title});
        return sources_.back();
    }
    void removeCalendar(const std::string& calendarIdentifier) {
        std::erase_if(calendars_, [&](const Calendar& calendar) {
            return calendar.calendar.calendarIdentifier == calendarIdentifier;
        });
    }
    void setDefaultCalendar(std::optional<std::string> calendarIdentifier) {
        defaultCalendar_ = std::move(calendarIdentifier);
    }

private:
    struct Calendar {
        EventCalendar calendar;
        std::vector<Item> items;
    };

    // Casting const away is sound because this overload runs only on a non-const object. The
    // pointer leads into calendars_, so adding or removing a calendar can invalidate it; use it at
    // once and do not keep it.
    Calendar* find(const std::string& calendarIdentifier) {
        return const_cast<Calendar*>(std::as_const(*this).find(calendarIdentifier));
    }
    const Calendar* find(const std::string& calendarIdentifier) const {
        const auto found = std::find_if(calendars_.begin(), calendars_.end(), [&](const Calendar& calendar) {
            return calendar.calendar.calendarIdentifier == calendarIdentifier;
        });
        return found == calendars_.end() ? nullptr : &*found;
    }

    AuthorizationStatus status_;
    bool grants_ = true;
    std::optional<EventStoreError> requestError_;
    std::vector<CalendarSource> sources_;
    std::vector<Calendar> calendars_;
    std::optional<std::string> defaultCalendar_;
    unsigned long writes_ = 0;
};

InMemoryEventStore::InMemoryEventStore(EventStoreOptions options, AuthorizationStatus status)
    : ICalendarEventStore(std::make_unique<Memory>(status), std::move(options)) {}

InMemoryEventStore::Memory& InMemoryEventStore::memory() {
    // The cast is unchecked and relies on the constructor, which gives the base class a Memory as
    // its storage.
    return static_cast<Memory&>(storage());
}

void InMemoryEventStore::setAuthorizationStatus(AuthorizationStatus status) {
    memory().setAuthorizationStatus(status);
}

void InMemoryEventStore::setAccessRequestAnswer(bool grants) {
    memory().setAnswer(grants);
}

void InMemoryEventStore::setAccessRequestError(std::optional<EventStoreError> error) {
    memory().setRequestError(std::move(error));
}

CalendarSource InMemoryEventStore::addSource(SourceType type, const std::string& title) {
    return memory().addSource(type, title);
}

EventCalendar InMemoryEventStore::addCalendar(EventCalendar calendar) {
    // Goes to the storage directly rather than through saveCalendar, so a failure queued for
    // saveCalendar is neither thrown nor used up here. The change is reported after the calendar
    // is stored, so that a reader reacting to the report can find it.
    EventCalendar added = memory().createCalendar(calendar);
    reportCalendarChange();
    return added;
}

void InMemoryEventStore::removeCalendar(const std::string& calendarIdentifier) {
    memory().removeCalendar(calendarIdentifier);
    reportCalendarChange();
}

void InMemoryEventStore::setDefaultCalendar(std::optional<std::string> calendarIdentifier) {
    memory().setDefaultCalendar(std::move(calendarIdentifier));
}

void InMemoryEventStore::failNext(StoreOperation operation, EventStoreError error, int count) {
    // Failures join the end of the operation's queue. After failNext(saveEvent, A, 2) and
    // failNext(saveEvent, B), three saves throw A, A and B, and the fourth goes through. A count
    // of zero or less queues nothing.
    for (int i = 0; i < count; ++i)
        failures_[operation].push_back(error);
}

void InMemoryEventStore::throwInjectedFailure(StoreOperation operation) {
    auto& pending = failures_[operation];
    if (pending.empty())
        return;
    // Copied before the pop, which destroys the queued element. Popping before the throw makes
    // each queued failure count for one call.
    const EventStoreError error = pending.front();
    pending.pop_front();
    throw error;
}

EventCalendar InMemoryEventStore::saveCalendar(const EventCalendar& calendar) {
    // Comes before the base class call, so a planned failure leaves the storage untouched. The
    // same order holds in saveEvent and removeEvent.
    throwInjectedFailure(StoreOperation::saveCalendar);
    return ICalendarEventStore::saveCalendar(calendar);
}

Event InMemoryEventStore::saveEvent(const Event& event, Span span) {
    throwInjectedFailure(StoreOperation::saveEvent);
    return ICalendarEventStore::saveEvent(event, span);
}

void InMemoryEventStore::removeEvent(const Event& event, Span span) {
    throwInjectedFailure(StoreOperation::removeEvent);
    ICalendarEventStore::removeEvent(event, span);
}

} // namespace platform::eventkit
