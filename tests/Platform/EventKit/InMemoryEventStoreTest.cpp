/*
 * Tests the in-memory event store, both as a store and as a tool for other tests that need to
 * steer failures, permission answers and accounts. A fixture sets up one local source with one
 * writable calendar, and each test changes the store and then queries it to see what really
 * happened. Refused calls are checked twice over, by the error code they throw and by the
 * unchanged contents afterwards. The last test covers a series with too many occurrences to
 * expand.
 */
#include "Platform/EventKit/InMemoryEventStore.h"

#include "EventKitTestSupport.h"
#include "Platform/EventKit/EventSeries.h"

#include <gtest/gtest.h>

using namespace platform::eventkit;
using namespace eventkit_test;

namespace {

// Sets no identifier, so tests go on with the calendar that addCalendar or saveCalendar returns
// and not with this draft.
EventCalendar calendarIn(const CalendarSource& source, const std::string& title, bool writable = true) {
    EventCalendar calendar;
    calendar.title = title;
    calendar.source = source;
    calendar.allowsContentModifications = writable;
    return calendar;
}

// Returns the code an action throws. If nothing is thrown the failure is recorded here, so a test
// expecting writeFailed still fails although the returned value matches. Exceptions of another
// type pass through to the test framework.
EventStoreErrorCode codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EventStoreError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no error";
    return EventStoreErrorCode::writeFailed;
}

class InMemoryEventStoreTest : public testing::Test {
protected:
    InMemoryEventStoreTest() : store_(pinnedOptions()) {
        // The source has to exist first, because the calendar carries it.
        local_ = store_.addSource(SourceType::local, "On this device");
        calendar_ = store_.addCalendar(calendarIn(local_, "Personal"));
    }
    // Adds a new event on each call, from 00:00 to 01:00 UTC on 5 March.
    Event saveOne(const std::string& title) {
        return store_.saveEvent(newEvent(calendar_, title, utc(2025, 3, 5), utc(2025, 3, 5, 1)),
                                Span::thisEvent);
    }

    InMemoryEventStore store_;
    CalendarSource local_;
    EventCalendar calendar_;
};

TEST_F(InMemoryEventStoreTest, InjectedFailuresFailTheNextCallsAndChangeNothing) {
    const Event kept = saveOne("Kept");
    const EventStoreError failure(EventStoreErrorCode::writeFailed, "disk full");
    // Failures are counted per operation: two for saving events, one for each of the others where
    // no count is given. Kept is saved beforehand so that it does not use one up.
    store_.failNext(StoreOperation::saveEvent, failure, 2);
    store_.failNext(StoreOperation::removeEvent, failure);
    store_.failNext(StoreOperation::saveCalendar, EventStoreError(EventStoreErrorCode::calendarReadOnly));

    EXPECT_EQ(codeOf([&] { saveOne("First"); }), EventStoreErrorCode::writeFailed);
    EXPECT_EQ(codeOf([&] { saveOne("Second"); }), EventStoreErrorCode::writeFailed);
    EXPECT_EQ(codeOf([&] { store_.removeEvent(kept, Span::thisEvent); }), EventStoreErrorCode::writeFailed);
    EXPECT_EQ(codeOf([&] { store_.saveCalendar(calendarIn(local_, "Kovalt")); }),
              EventStoreErrorCode::calendarReadOnly);
    ASSERT_EQ(eventsIn(store_, utc(2025, 3, 1), utc(2025, 4, 1)).size(), 1u);
    EXPECT_EQ(store_.calendars().size(), 1u);

    // The injected failures are spent by now, so the same three operations succeed.
    saveOne("Third");
    store_.removeEvent(kept, Span::thisEvent);
    store_.saveCalendar(calendarIn(local_, "Kovalt"));
    const auto events = eventsIn(store_, utc(2025, 3, 1), utc(2025, 4, 1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Third");
    EXPECT_EQ(store_.calendars().size(), 2u);
}

TEST_F(InMemoryEventStoreTest, TheUsersAnswerDecidesAFirstRequest) {
    store_.setAuthorizationStatus(AuthorizationStatus::notDetermined);
    store_.setAccessRequestAnswer(false);
    int calls = 0;
    // An answer of no is not an error: the callback gets false without one, and the status becomes
    // denied.
    store_.requestFullAccessToEvents([&](bool granted, const std::optional<EventStoreError>& error) {
        ++calls;
        EXPECT_FALSE(granted);
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(store_.authorizationStatus(), AuthorizationStatus::denied);

    store_.setAuthorizationStatus(AuthorizationStatus::writeOnly);
    // The answer is still no from above, but here it leaves the status alone where the undecided
    // one turned to denied.
    store_.requestFullAccessToEvents([&](bool granted, const std::optional<EventStoreError>&) {
        ++calls;
        EXPECT_FALSE(granted);
    });
    EXPECT_EQ(store_.authorizationStatus(), AuthorizationStatus::writeOnly)
        << "refusing more keeps what was given";

    store_.setAuthorizationStatus(AuthorizationStatus::notDetermined);
    // The error wins over the answer that is still set. As the user was never really asked, the
    // status stays undecided and a later request can ask again.
    store_.setAccessRequestError(EventStoreError(EventStoreErrorCode::writeFailed, "no prompt"));
    store_.requestFullAccessToEvents([&](bool granted, const std::optional<EventStoreError>& error) {
        ++calls;
        EXPECT_FALSE(granted);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), EventStoreErrorCode::writeFailed);
    });
    EXPECT_EQ(store_.authorizationStatus(), AuthorizationStatus::notDetermined);
    // The expectations inside the callbacks mean nothing if a callback never runs, so the count
    // proves that each of the three requests called back once.
    EXPECT_EQ(calls, 3);
}

TEST_F(InMemoryEventStoreTest, AccountsCalendarsAndTheDefaultCalendarAreTheUsers) {
    const CalendarSource birthdays = store_.addSource(SourceType::birthdays, "Birthdays");
    const CalendarSource subscribed = store_.addSource(SourceType::subscribed, "Holidays");
    const CalendarSource exchange = store_.addSource(SourceType::exchange, "Office");
    // Sources are listed in the order they were added, the fixture's own first.
    EXPECT_EQ(store_.sources(), (std::vector<CalendarSource>{local_, birthdays, subscribed, exchange}));
    // Adding a calendar does not make it the default, even when it is the only one.
    EXPECT_FALSE(store_.defaultCalendarForNewEvents());
    store_.setDefaultCalendar(calendar_.calendarIdentifier);
    EXPECT_EQ(store_.defaultCalendarForNewEvents(), calendar_);

    EXPECT_EQ(codeOf([&] { store_.saveCalendar(calendarIn(birthdays, "Kovalt")); }),
              EventStoreErrorCode::invalidSource);
    EXPECT_EQ(codeOf([&] { store_.saveCalendar(calendarIn(subscribed, "Kovalt")); }),
              EventStoreErrorCode::invalidSource);
    EXPECT_EQ(codeOf([&] {
                  // A source this store never got, so its being of a local type does not help.
                  store_.saveCalendar(calendarIn(CalendarSource{"gone", SourceType::local, ""}, "x"));
              }),
              EventStoreErrorCode::invalidSource);
    EXPECT_EQ(store_.saveCalendar(calendarIn(exchange, "Kovalt")).source, exchange);

    saveOne("In personal");
    int reports = 0;
    // Observing starts after the event is saved, so the one report counted below comes from the
    // removal alone.
    const auto observation = store_.observeCalendarChanges([&] { ++reports; });
    store_.removeCalendar(calendar_.calendarIdentifier);
    EXPECT_EQ(reports, 1) << "the user deleting a calendar";
    EXPECT_FALSE(store_.calendarWithIdentifier(calendar_.calendarIdentifier));
    // Removal also clears a default that pointed to the calendar, and takes its events along.
    EXPECT_FALSE(store_.defaultCalendarForNewEvents());
    EXPECT_TRUE(eventsIn(store_, utc(2025, 3, 1), utc(2025, 4, 1)).empty());
}

TEST_F(InMemoryEventStoreTest, ReadOnlyCalendarsRefuseChanges) {
    // Adding a calendar may set it read-only, while saving events into it is refused.
    const EventCalendar holidays = store_.addCalendar(calendarIn(local_, "Holidays", false));
    EXPECT_FALSE(store_.calendarWithIdentifier(holidays.calendarIdentifier)->allowsContentModifications);
    EXPECT_EQ(codeOf([&] {
                  store_.saveEvent(newEvent(holidays, "x", utc(2025, 3, 5), utc(2025, 3, 5, 1)),
                                   Span::thisEvent);
              }),
              EventStoreErrorCode::calendarReadOnly);

    // An event moved into a read-only calendar stays where it was.
    Event event = saveOne("Mine");
    event.calendar = holidays;
    EXPECT_EQ(codeOf([&] { store_.saveEvent(event, Span::thisEvent); }),
              EventStoreErrorCode::calendarReadOnly);
    // Asks the store again instead of looking at the local event, which already names the other
    // calendar.
    EXPECT_EQ(eventsIn(store_, utc(2025, 3, 1), utc(2025, 4, 1))[0].calendar, calendar_);
}

TEST_F(InMemoryEventStoreTest, MovingAnEventToAnotherCalendarTakesItsWholeSeries) {
    const EventCalendar work = store_.addCalendar(calendarIn(local_, "Work"));
    Event daily = newEvent(calendar_, "Daily", utc(2025, 3, 3, 8), utc(2025, 3, 3, 9));
    daily.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::daily, 1, 3)};
    const Event saved = store_.saveEvent(daily, Span::futureEvents);
    Event second = eventsIn(store_, utc(2025, 3, 1), utc(2025, 4, 1))[1];
    second.calendar = work;
    // The edited occurrence is the one of 4 March and the span covers it alone, yet all three from
    // 3 to 5 March move, since a series lives in one calendar.
    const Event moved = store_.saveEvent(second, Span::thisEvent);
    // The move gives the event a new identifier, so a caller must carry on with the returned event
    // and not the one saved earlier.
    EXPECT_NE(moved.eventIdentifier, saved.eventIdentifier);
    EXPECT_TRUE(store_.events(utc(2025, 3, 1), utc(2025, 4, 1), {calendar_}).events.empty());
    EXPECT_EQ(store_.events(utc(2025, 3, 1), utc(2025, 4, 1), {work}).events.size(), 3u);
}

TEST_F(InMemoryEventStoreTest, ASeriesTooDenseToExpandShortensWhatTheQueryCoveredButHidesNoNeighbour) {
    Event dense = newEvent(calendar_, "Every second", utc(2025, 3, 2), utc(2025, 3, 2));
    // One occurrence per second with no count or end, so only the instance limit stops the
    // expansion.
    dense.recurrenceRules = {{"FREQ=SECONDLY"}};
    store_.saveEvent(dense, Span::thisEvent);
    saveOne("Later");
    const auto result = store_.events(utc(2025, 3, 1), utc(2025, 4, 1), store_.calendars());
    // The first occurrence is at second 0, so the last one within the limit is at limit minus 1.
    // Later starts on 5 March, 259,200 seconds after the series, so the limit must not exceed that
    // number or Later would no longer sort last.
    const Date lastRead = utc(2025, 3, 2).addingSeconds(EventSeries::instanceLimit - 1);
    EXPECT_EQ(result.covered, (CoveredInterval{utc(2025, 3, 1), lastRead}));
    // The limit's worth of occurrences plus Later. That event lies past the end of the covered
    // interval, so a result can hold events beyond what it reports as covered.
    ASSERT_EQ(result.events.size(), static_cast<std::size_t>(EventSeries::instanceLimit) + 1);
    EXPECT_EQ(result.events[EventSeries::instanceLimit - 1].startDate, lastRead);
    EXPECT_EQ(result.events.back().title, "Later") << "another item is read to the asked end";
}

} // namespace
