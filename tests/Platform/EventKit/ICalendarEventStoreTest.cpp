/*
 * Tests an event store that keeps events as iCalendar text, run over an in-memory storage whose
 * writes can be made to fail. One test breaks a series split halfway through and compares the
 * occurrences before and after. The others put text straight into the storage, hand the storage to
 * a store and query it repeatedly, comparing events, covered intervals and origins. An origin
 * names the expansion an occurrence came from, so equal expansion numbers within one store show
 * that earlier work was used again.
 */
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

    // The calendar identifier is ignored here and in the item methods below, since there is one
    // calendar. Entries come in the order of their last write, because a rewritten item moves to
    // the back.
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
        // The count drops on each attempt while it is set. With 1, the first write sees 1 and
        // passes, the second sees 0 and throws, and later ones see negative numbers and throw too.
        // Throwing before the erase leaves the old text of an item in place when its rewrite
        // fails.
        if (writesLeft && (*writesLeft)-- <= 0)
            throw EventStoreError(EventStoreErrorCode::writeFailed, "disk full");
        std::erase_if(items_, [&](const Item& item) { return item.name == name; });
        // The version comes from a counter over all writes, so writing an item again gives it a
        // new version even when its text is the same.
        items_.push_back({name, text, name, std::to_string(++writes_)});
    }
    // Removal does not consult writesLeft, so an item already written can still be taken back once
    // writes fail.
    void removeItem(const std::string&, const std::string& name) override {
        std::erase_if(items_, [&](const Item& item) { return item.name == name; });
    }

private:
    std::vector<Item> items_;
    int writes_ = 0;
};

// Keeps order and duplicates, so comparing two results also notices an occurrence that is there
// twice.
std::vector<Date> startsIn(const EventStore& store) {
    std::vector<Date> starts;
    for (const Event& event : eventsIn(store, utc(2025, 3, 1), utc(2025, 4, 1)))
        starts.push_back(event.startDate);
    return starts;
}

TEST(ICalendarEventStoreTest, ASplitWhoseSeriesCannotBeRewrittenLeavesNoSecondSeries) {
    auto owned = std::make_unique<FailingStorage>();
    // The store takes ownership of the storage, so this reference is the way to arm the failure
    // later. It stays valid as long as the store keeps the storage alive.
    FailingStorage& storage = *owned;
    ICalendarEventStore store(std::move(owned), pinnedOptions());
    Event daily = newEvent(storage.calendar, "Daily", utc(2025, 3, 3, 8), utc(2025, 3, 3, 9));
    // Five occurrences, 3 to 7 March at 08:00 UTC.
    daily.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::daily, 1, 5)};
    store.saveEvent(daily, Span::futureEvents);
    const auto before = startsIn(store);

    // The occurrence of 5 March. Saving it an hour later for future events has to split the series
    // into two items, which takes two writes.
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
    // Had the later part stayed beside the untouched series, there would be eight starts: the five
    // old ones and three more at 09:00 on 5, 6 and 7 March.
    EXPECT_EQ(startsIn(store), before) << "the later occurrences are there once, as before";
}

} // namespace

// A query whose interval moves on finds what a store that never read the
// event finds, and keeps the occurrences it found before only where nothing
// of them changed: then each occurrence comes from where it came from before.
TEST(ICalendarEventStoreTest, AKeptExpansionServesALaterIntervalOnlyWhereItFindsTheSame) {
    struct Case {
        const char* name;
        // Goes inside a VEVENT that is already open and gets closed afterwards, so it must end
        // with a line break. A case may close that VEVENT itself and open a second one, as the
        // moved occurrence does.
        const char* lines;
        Date firstStart, firstEnd, start, end;
        // Whether the second query is expected to reuse the expansion of the first.
        bool kept;
    };
    const Date march = utc(2025, 3, 1), april = utc(2025, 4, 1), may = utc(2025, 5, 1);
    // What decides is whether both intervals find the same occurrences. The weekly series of three
    // falls on 3, 10 and 17 March, so an end in May adds nothing and the expansion is kept.
    // Without a count it goes on to 7 April and beyond, so it must be expanded anew. The monthly
    // one has its next start on 3 April, past 20 March, and is kept although it never ends.
    const Case cases[] = {
        {"a single event inside both", "DTSTART:20250310T080000Z\r\nDTEND:20250310T090000Z\r\n", march, april,
         march, may, true},
        {"a single event the later start leaves out",
         "DTSTART:20250310T080000Z\r\nDTEND:20250310T090000Z\r\n", march, april, utc(2025, 3, 11), may,
         false},
        {"a single event only the longer end finds", "DTSTART:20250410T080000Z\r\nDTEND:20250410T090000Z\r\n",
         march, april, march, may, false},
        {"a series that ended before the first end",
         "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n", march, april,
         march, may, true},
        {"a series the longer end finds more of",
         "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRRULE:FREQ=WEEKLY\r\n", march, april, march,
         may, false},
        {"an endless series whose next start lies past the longer end",
         "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRRULE:FREQ=MONTHLY\r\n", march,
         utc(2025, 3, 10), march, utc(2025, 3, 20), true},
        {"a series whose later start drops its first",
         "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n", march, april,
         utc(2025, 3, 4), april, false},
        {"a date of the series only the longer end finds",
         "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRDATE:20250415T080000Z\r\n", march, april,
         march, may, false},
        {"a series that starts after the first end",
         "DTSTART:20250410T080000Z\r\nDTEND:20250410T090000Z\r\nRRULE:FREQ=DAILY;COUNT=2\r\n", march, april,
         march, may, false},
        {"an occurrence moved to where only the longer end finds it",
         "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:u\r\nRECURRENCE-ID:20250310T080000Z\r\nDTSTART:20250420T080000Z\r\n"
         "DTEND:20250420T090000Z\r\n",
         march, april, march, may, false},
        {"a shorter interval", "DTSTART:20250303T080000Z\r\nDTEND:20250303T090000Z\r\nRRULE:FREQ=DAILY\r\n",
         march, may, march, april, false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:u\r\n") +
                                 c.lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        // Each call builds a separate store over its own storage, so nothing read by one can help
        // another.
        const auto storeWith = [&] {
            auto owned = std::make_unique<FailingStorage>();
            owned->writeItem("only", "event.ics", text);
            return std::make_unique<ICalendarEventStore>(std::move(owned), pinnedOptions());
        };
        // Claims no expansion as held, so events are filled in and can be compared with those of a
        // plain query.
        const auto noneHeld = [](std::uint64_t) { return false; };
        // Both queries must go to this one store, otherwise there would be no earlier expansion to
        // keep.
        const auto reading = storeWith();
        const auto calendars = reading->calendars();
        const EventQueryResult first =
            reading->eventsReusing(c.firstStart, c.firstEnd, calendars, noneHeld, 0);
        const EventQueryResult later = reading->eventsReusing(c.start, c.end, calendars, noneHeld, 0);
        const EventQueryResult fresh = storeWith()->events(c.start, c.end, calendars);
        EXPECT_EQ(later.events, fresh.events) << c.name;
        EXPECT_EQ(later.covered, fresh.covered) << c.name;
        ASSERT_EQ(later.origins.size(), later.events.size()) << c.name;
        // Looking at the first origin is enough because each case stores a single item. When
        // either query finds nothing there is no origin to compare, which counts as not kept.
        const bool kept = !first.origins.empty() && !later.origins.empty() &&
                          later.origins[0].expansion == first.origins[0].expansion;
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

// Occurrences of an expansion the caller holds get no event, the others are made as ever.
TEST(ICalendarEventStoreTest, AHeldExpansionsOccurrencesAreLeftBlank) {
    // By start the occurrences are a on 3 March, b on 5 March and a again on 10 March, so the item
    // to be held surrounds the other one.
    auto owned = std::make_unique<FailingStorage>();
    owned->writeItem(
        "only", "a.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250303T080000Z\r\n"
        "DTEND:20250303T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    owned->writeItem("only", "b.ics",
                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART:20250305T080000Z\r\n"
                     "DTEND:20250305T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ICalendarEventStore store(std::move(owned), pinnedOptions());
    const auto calendars = store.calendars();
    const EventQueryResult whole = store.events(utc(2025, 3, 1), utc(2025, 4, 1), calendars);
    const EventQueryResult first = store.eventsReusing(
        utc(2025, 3, 1), utc(2025, 4, 1), calendars, [](std::uint64_t) { return false; }, 0);
    ASSERT_EQ(first.events, whole.events);
    // The earliest occurrence belongs to a, so this is the number of the weekly series.
    const std::uint64_t series = first.origins[0].expansion;
    const EventQueryResult held = store.eventsReusing(
        utc(2025, 3, 1), utc(2025, 4, 1), calendars, [&](std::uint64_t number) { return number == series; },
        0);
    // Held occurrences still have an origin, so there are three origins for one event.
    ASSERT_EQ(held.origins.size(), 3u);
    for (std::size_t i = 0; i < held.origins.size(); ++i) {
        EXPECT_EQ(held.origins[i].expansion, first.origins[i].expansion);
        EXPECT_EQ(held.origins[i].position, first.origins[i].position);
        EXPECT_EQ(held.origins[i].isHeld, held.origins[i].expansion == series);
        EXPECT_FALSE(first.origins[i].isHeld);
    }
    // Held occurrences leave no placeholder among the events. Origins and events therefore no
    // longer share indexes, and a caller has to skip the held origins when pairing them up.
    EXPECT_EQ(held.events, std::vector<Event>{whole.events[1]});
}
