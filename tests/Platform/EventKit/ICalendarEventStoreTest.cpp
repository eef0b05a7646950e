#include "Platform/EventKit/ICalendarEventStore.h"

#include "EventKitTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::eventkit;
using namespace eventkit_test;

namespace {

const CalendarSource local{"local", SourceType::local, "Local"};

// One calendar held in memory whose item writes can be made to fail from a
// given one on, which no real backend lets a test choose.
class FailingStorage final : public CalendarStorage {
public:
    EventCalendar calendar{"only", "Only", {}, true, local};
    // Writes that still succeed before every later one fails.
    std::optional<int> writesLeft;

    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::fullAccess; }
    void setAuthorizationStatus(AuthorizationStatus) override {}
    bool userGrantsAccess() override { return true; }
    std::vector<CalendarSource> sources() const override { return {local}; }
    std::vector<EventCalendar> calendars() const override { return {calendar}; }
    std::optional<std::string> defaultCalendarIdentifier() const override { return std::nullopt; }
    EventCalendar createCalendar(const EventCalendar&) override {
        throw EventStoreError(EventStoreErrorCode::invalidSource);
    }
    void updateCalendar(const EventCalendar&) override {}

    Listing list(const std::string&) const override {
        Listing listing;
        for (const Item& item : items_)
            listing.entries.push_back({item.name, item.version});
        return listing;
    }
    std::optional<Item> item(const std::string&, const std::string& name) const override {
        for (const Item& item : items_)
            if (item.name == name)
                return item;
        return std::nullopt;
    }
    std::string itemName(const std::string& generatedIdentifier) const override {
        return generatedIdentifier;
    }
    void writeItem(const std::string&, const std::string& name, const std::string& text) override {
        if (writesLeft && (*writesLeft)-- <= 0)
            throw EventStoreError(EventStoreErrorCode::writeFailed, "disk full");
        std::erase_if(items_, [&](const Item& item) { return item.name == name; });
        items_.push_back({name, text, name, std::to_string(++writes_)});
    }
    void removeItem(const std::string&, const std::string& name) override {
        std::erase_if(items_, [&](const Item& item) { return item.name == name; });
    }

private:
    std::vector<Item> items_;
    int writes_ = 0;
};

std::vector<Date> startsIn(const EventStore& store) {
    std::vector<Date> starts;
    for (const Event& event : eventsIn(store, utc(2025, 3, 1), utc(2025, 4, 1)))
        starts.push_back(event.startDate);
    return starts;
}

TEST(ICalendarEventStoreTest, ASplitWhoseSeriesCannotBeRewrittenLeavesNoSecondSeries) {
    auto owned = std::make_unique<FailingStorage>();
    FailingStorage& storage = *owned;
    ICalendarEventStore store(std::move(owned), pinnedOptions());
    Event daily = newEvent(storage.calendar, "Daily", utc(2025, 3, 3, 8), utc(2025, 3, 3, 9));
    daily.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::daily, 1, 5)};
    store.saveEvent(daily, Span::futureEvents);
    const auto before = startsIn(store);

    Event third = eventsIn(store, utc(2025, 3, 1), utc(2025, 4, 1))[2];
    third.startDate = third.startDate.addingSeconds(3600);
    third.endDate = third.endDate.addingSeconds(3600);
    // The later part is written, then the shortened series is not.
    storage.writesLeft = 1;
    try {
        store.saveEvent(third, Span::futureEvents);
        ADD_FAILURE() << "the split succeeded";
    } catch (const EventStoreError& error) {
        EXPECT_EQ(error.code(), EventStoreErrorCode::writeFailed);
    }
    EXPECT_EQ(startsIn(store), before) << "the later occurrences are there once, as before";
}

} // namespace
