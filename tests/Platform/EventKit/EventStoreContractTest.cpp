/*
 * Runs one set of expectations against two event stores, one in memory and one on a folder, so
 * that a caller can use either in the same way. Backend hides what differs between them: how the
 * store is built and how its permission is changed. For each test the fixture makes a fresh
 * backend, saves the calendar "Work" through it and then works through the EventStore interface.
 * The options pin the present to 2025-03-01 and the device to Berlin, which the expected instants
 * rest on. Changes are checked by querying the store again, not just by what a save returns.
 */
#include "EventKitTestSupport.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform::eventkit;
using namespace eventkit_test;

namespace {

// One backend under the shared contract: the store, and the two things its
// user changes outside the store (the permission, and calendars). Its access
// prompt writes down when it shows and, with the raw status then, when it goes.
class Backend {
public:
    virtual ~Backend() = default;
    virtual EventStore& store() = 0;
    virtual void setStatus(AuthorizationStatus status) = 0;

    // Belongs to the base class, so it is built before the derived class's store and destroyed
    // after it; the store's callback can write here for the store's whole life.
    std::vector<std::string> prompts;
    // The callback captures this, so a backend must not be moved or copied once its store has the
    // options. Derived classes call this while they are being built, which works because store()
    // is not called until a prompt goes.
    EventStoreOptions options() {
        EventStoreOptions options = pinnedOptions();
        // The status is read at the moment the prompt goes. "goes 3" therefore shows that full
        // access was already in force by then, not granted afterwards.
        options.accessPromptCovers = [this](bool covers) {
            prompts.push_back(covers ? "shows"
                                     : "goes " + std::to_string(rawValue(store().authorizationStatus())));
        };
        return options;
    }

    // Leaves the identifier empty, which makes the store create a calendar, and returns it as
    // saved, with its identifier. It needs a source: at(0) throws if there is none, as when the
    // store lacks full access.
    EventCalendar writableCalendar(const std::string& title) {
        EventCalendar calendar;
        calendar.title = title;
        calendar.color = {1, 0, 0};
        calendar.source = store().sources().at(0);
        return store().saveCalendar(calendar);
    }
};

class MemoryBackend final : public Backend {
public:
    // The source is added by hand because writableCalendar takes the first one the store has.
    MemoryBackend() : store_(options()) { store_.addSource(SourceType::local, "Local"); }
    EventStore& store() override { return store_; }
    void setStatus(AuthorizationStatus status) override { store_.setAuthorizationStatus(status); }

private:
    InMemoryEventStore store_;
};

class VdirBackend final : public Backend {
public:
    // Grants full access before the fixture saves its first calendar, which would otherwise be
    // refused.
    VdirBackend() : store_(folder_ / "calendars", options()) { setStatus(AuthorizationStatus::fullAccess); }
    EventStore& store() override { return store_; }
    void setStatus(AuthorizationStatus status) override {
        // Writes through an access file object of its own for the same folder, not through the
        // store, so the store has to notice a permission changed from outside.
        CalendarAccessFile(folder_ / "calendars").write(status);
    }

private:
    // Must stay declared before store_: the store is built from its path, and members are
    // destroyed in reverse order, so the folder outlasts the store.
    TemporaryDirectory folder_;
    VdirEventStore store_;
};

// make is a factory, not a finished backend, so each test starts from an empty store. name becomes
// part of the test's name, where GoogleTest accepts letters, digits and underscores.
struct BackendCase {
    const char* name;
    std::function<std::unique_ptr<Backend>()> make;
};

class EventStoreContractTest : public testing::TestWithParam<BackendCase> {
protected:
    void SetUp() override {
        // The backend comes first, as the calendar is saved through it. calendar_ keeps the
        // version the store returned, whose identifier ties later events to it.
        backend_ = GetParam().make();
        calendar_ = backend_->writableCalendar("Work");
    }
    EventStore& store() { return backend_->store(); }

    // A daily series of five at 09:00 Berlin from 2025-03-03.
    Event saveDailySeries() {
        // The five days, 3 to 7 March, lie before the change to summer time on 30 March, so each
        // occurrence starts at 08:00 UTC.
        Event event = newEvent(calendar_, "Daily", utc(2025, 3, 3, 8), utc(2025, 3, 3, 9));
        event.timeZoneIdentifier = "Europe/Berlin";
        event.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::daily, 1, 5)};
        return store().saveEvent(event, Span::futureEvents);
    }
    // Queries the store anew on each call, so after a removal the same index can mean a later
    // occurrence.
    std::vector<Event> march() { return eventsIn(store(), utc(2025, 3, 1), utc(2025, 4, 1)); }

    std::unique_ptr<Backend> backend_;
    EventCalendar calendar_;
};

std::vector<Date> startsOf(const std::vector<Event>& events) {
    std::vector<Date> starts;
    for (const Event& event : events)
        starts.push_back(event.startDate);
    return starts;
}

TEST_P(EventStoreContractTest, CalendarsAreSavedAndRenamedUnderTheirIdentifierAndEachChangeIsReported) {
    int reports = 0;
    // "Work" was saved in SetUp, before this observation began, so the count starts at nothing.
    const auto observation = store().observeCalendarChanges([&] { ++reports; });
    backend_->writableCalendar("Kovalt");
    EXPECT_EQ(reports, 1) << "a new calendar";
    ASSERT_FALSE(calendar_.calendarIdentifier.empty());
    EXPECT_TRUE(calendar_.allowsContentModifications);
    EXPECT_EQ(calendar_.source, store().sources().at(0));
    EventCalendar renamed = calendar_;
    renamed.title = "Office";
    renamed.color = Color::systemPink();
    store().saveCalendar(renamed);
    const auto read = store().calendarWithIdentifier(calendar_.calendarIdentifier);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, "Office");
    EXPECT_EQ(read->color, Color::systemPink());
    // Two and not three: saving under a known identifier changes the calendar in place.
    EXPECT_EQ(store().calendars().size(), 2u);
    EXPECT_EQ(reports, 2) << "a renamed calendar";
    // An identifier that no calendar has is an error and does not create one; new calendars come
    // with an empty identifier.
    renamed.calendarIdentifier = "missing";
    EXPECT_THROW(store().saveCalendar(renamed), EventStoreError);
    EXPECT_EQ(reports, 2) << "a refused save changes nothing";
}

TEST_P(EventStoreContractTest, NewEventKeepsEveryFieldAndGetsTheStoreIdentifiers) {
    Event event = newEvent(calendar_, "Dinner", utc(2025, 3, 5, 18), utc(2025, 3, 5, 20));
    event.timeZoneIdentifier = "America/New_York";
    event.location = "Rosa's, Main Street 1";
    // Line breaks, semicolons and commas have a meaning of their own in iCalendar text, so they
    // have to be escaped and restored on the way.
    event.notes = "Line one\nline two; with, punctuation";
    event.url = "https://example.com/dinner?x=1";
    // Read as a file name, this text would lead out of the calendar's folder. The store has to put
    // an identifier of its own in its place.
    event.externalIdentifier = "../../chosen-by-caller";
    const Event saved = store().saveEvent(event, Span::thisEvent);

    EXPECT_FALSE(saved.eventIdentifier.empty());
    ASSERT_TRUE(saved.externalIdentifier);
    EXPECT_NE(*saved.externalIdentifier, "../../chosen-by-caller");
    const auto events = march();
    ASSERT_EQ(events.size(), 1u);
    // What a save returns and what a query reads must be equal as whole events, so a caller can go
    // on working with the saved one.
    EXPECT_EQ(events[0], saved);
    EXPECT_EQ(events[0].title, "Dinner");
    EXPECT_EQ(events[0].timeZoneIdentifier, "America/New_York");
    EXPECT_EQ(events[0].startDate, utc(2025, 3, 5, 18));
    EXPECT_EQ(events[0].endDate, utc(2025, 3, 5, 20));
    EXPECT_EQ(events[0].location, event.location);
    EXPECT_EQ(events[0].notes, event.notes);
    EXPECT_EQ(events[0].url, event.url);
    // For an event that does not repeat, the occurrence date is its own start.
    EXPECT_EQ(events[0].occurrenceDate, utc(2025, 3, 5, 18));
    EXPECT_FALSE(events[0].hasRecurrenceRules);
    EXPECT_FALSE(events[0].isDetached);
    EXPECT_EQ(events[0].calendar, calendar_);
    EXPECT_EQ(store().eventWithIdentifier(saved.eventIdentifier), saved);
}

TEST_P(EventStoreContractTest, AbsentTitleDiffersFromEmptyAndFloatingAndAllDayEventsHaveNoZone) {
    Event untitled = newEvent(calendar_, "", utc(2025, 3, 6, 9), utc(2025, 3, 6, 10));
    // newEvent sets a title in any case, so an absent one has to be made by clearing it.
    untitled.title.reset();
    store().saveEvent(untitled, Span::thisEvent);
    store().saveEvent(newEvent(calendar_, "", utc(2025, 3, 7, 9), utc(2025, 3, 7, 10)), Span::thisEvent);
    // Starts and ends at 13:00 Berlin time and names a foreign zone, so the store has to widen the
    // times to whole days and drop the zone.
    Event allDay = newEvent(calendar_, "Trip", utc(2025, 3, 8, 12), utc(2025, 3, 9, 12));
    allDay.isAllDay = true;
    allDay.timeZoneIdentifier = "Asia/Tokyo";
    store().saveEvent(allDay, Span::thisEvent);

    const auto events = march();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].title, std::nullopt);
    EXPECT_EQ(events[0].timeZoneIdentifier, std::nullopt);
    EXPECT_EQ(events[1].title, "");
    // Whole days in the device's zone (Berlin, UTC+1), ending with the start of the day after.
    EXPECT_TRUE(events[2].isAllDay);
    EXPECT_EQ(events[2].timeZoneIdentifier, std::nullopt);
    // 23:00 UTC on the 7th is midnight in Berlin as the 8th begins. The end is midnight as the
    // 10th begins, so the 8th and the 9th are both covered whole.
    EXPECT_EQ(events[2].startDate, utc(2025, 3, 7, 23));
    EXPECT_EQ(events[2].endDate, utc(2025, 3, 9, 23));
}

TEST_P(EventStoreContractTest, AZoneNobodyKnowsIsSavedInUtcKeepingTheInstants) {
    Event event = newEvent(calendar_, "Somewhere", utc(2025, 3, 5, 18, 15), utc(2025, 3, 5, 19));
    event.timeZoneIdentifier = "Nowhere/Special";
    store().saveEvent(event, Span::thisEvent);
    const auto events = march();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].startDate, event.startDate);
    EXPECT_EQ(events[0].endDate, event.endDate);
    // UTC and not an absent zone: a floating time would mean another instant as soon as the
    // device's zone changed.
    EXPECT_EQ(events[0].timeZoneIdentifier, platform::TimeZone::gmt().identifier());
}

TEST_P(EventStoreContractTest, QueryTakesWhatOverlapsBothEndsIncluded) {
    // The range is 09:00 to 12:00. An event that ends exactly at 09:00 is left out, yet one
    // without length at 09:00 is found. A start at exactly 12:00 is still in, one second later is
    // not.
    struct Case {
        const char* title;
        Date start;
        Date end;
        bool found;
    } cases[] = {
        {"ends at the start", utc(2025, 3, 10, 8), utc(2025, 3, 10, 9), false},
        {"runs into the range", utc(2025, 3, 10, 8), utc(2025, 3, 10, 9, 30), true},
        {"instant at the start", utc(2025, 3, 10, 9), utc(2025, 3, 10, 9), true},
        {"starts at the end", utc(2025, 3, 10, 12), utc(2025, 3, 10, 13), true},
        {"starts after the end", utc(2025, 3, 10, 12, 0, 1), utc(2025, 3, 10, 13), false},
        {"spans the range", utc(2025, 3, 9), utc(2025, 3, 11), true},
    };
    for (const Case& c : cases)
        store().saveEvent(newEvent(calendar_, c.title, c.start, c.end), Span::thisEvent);
    const auto result = store().events(utc(2025, 3, 10, 9), utc(2025, 3, 10, 12), store().calendars());
    // The range lies within the year that queries read ahead, so it is covered as asked.
    EXPECT_EQ(result.covered, (CoveredInterval{utc(2025, 3, 10, 9), utc(2025, 3, 10, 12)}));
    for (const Case& c : cases) {
        const bool found = std::any_of(result.events.begin(), result.events.end(),
                                       [&](const Event& event) { return event.title == c.title; });
        EXPECT_EQ(found, c.found) << c.title;
    }
    // An empty list of calendars means none, not all of them.
    EXPECT_TRUE(store().events(utc(2025, 3, 1), utc(2025, 4, 1), {}).events.empty());
}

TEST_P(EventStoreContractTest, OccurrencesComeByStartAcrossCalendars) {
    const EventCalendar home = backend_->writableCalendar("Home");
    // Saved out of order and spread over two calendars: sorting within each calendar and joining
    // the lists, "Work" first, would give middle, late, early.
    store().saveEvent(newEvent(calendar_, "late", utc(2025, 3, 12), utc(2025, 3, 12, 1)), Span::thisEvent);
    store().saveEvent(newEvent(home, "early", utc(2025, 3, 11), utc(2025, 3, 11, 1)), Span::thisEvent);
    store().saveEvent(newEvent(calendar_, "middle", utc(2025, 3, 11, 12), utc(2025, 3, 11, 13)),
                      Span::thisEvent);
    std::vector<std::optional<std::string>> titles;
    for (const Event& event : march())
        titles.push_back(event.title);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"early", "middle", "late"}));
    const auto onlyHome = store().events(utc(2025, 3, 1), utc(2025, 4, 1), {home}).events;
    ASSERT_EQ(onlyHome.size(), 1u);
    EXPECT_EQ(onlyHome[0].calendar.calendarIdentifier, home.calendarIdentifier);
}

TEST_P(EventStoreContractTest, SeriesExpandsIntoOccurrencesOfOneEvent) {
    const Event saved = saveDailySeries();
    const auto events = march();
    ASSERT_EQ(events.size(), 5u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].eventIdentifier, saved.eventIdentifier);
        // The index is the number of days after the 3rd, so i = 4 expects 7 March.
        EXPECT_EQ(events[i].startDate, utc(2025, 3, 3 + static_cast<unsigned>(i), 8));
        EXPECT_EQ(events[i].occurrenceDate, events[i].startDate);
        EXPECT_TRUE(events[i].hasRecurrenceRules);
        EXPECT_FALSE(events[i].isDetached);
        EXPECT_EQ(events[i].recurrenceRules, saved.recurrenceRules);
    }
    // An identifier names the series and not a day, so the lookup gives its first occurrence.
    EXPECT_EQ(store().eventWithIdentifier(saved.eventIdentifier)->startDate, utc(2025, 3, 3, 8));
}

TEST_P(EventStoreContractTest, SavingOneOccurrenceDetachesItAndKeepsItsOccurrenceDate) {
    saveDailySeries();
    Event third = march()[2];
    // Moves the occurrence of 5 March from 08:00 to 15:00 UTC.
    third.startDate = utc(2025, 3, 5, 15);
    third.endDate = utc(2025, 3, 5, 16);
    third.title = "Daily, later";
    const Event saved = store().saveEvent(third, Span::thisEvent);
    EXPECT_TRUE(saved.isDetached);
    // The old start stays as the occurrence date, which ties the changed occurrence to its place
    // in the series.
    EXPECT_EQ(saved.occurrenceDate, utc(2025, 3, 5, 8));

    const auto events = march();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], saved);
    EXPECT_EQ(events[2].title, "Daily, later");
    EXPECT_TRUE(events[2].hasRecurrenceRules);
    EXPECT_FALSE(events[3].isDetached);
    EXPECT_EQ(events[3].title, "Daily");

    // Saving the detached occurrence again changes it in place.
    Event again = events[2];
    again.notes = "bring slides";
    store().saveEvent(again, Span::thisEvent);
    EXPECT_EQ(march()[2].notes, "bring slides");
    // Had the second save been taken for a new event, there would be six.
    EXPECT_EQ(march().size(), 5u);
}

TEST_P(EventStoreContractTest, RemovingOneOrFutureOccurrences) {
    saveDailySeries();
    // Index 1 is 4 March.
    store().removeEvent(march()[1], Span::thisEvent);
    EXPECT_EQ(startsOf(march()), (std::vector<Date>{utc(2025, 3, 3, 8), utc(2025, 3, 5, 8),
                                                    utc(2025, 3, 6, 8), utc(2025, 3, 7, 8)}));
    // With 4 March gone, index 2 is now 6 March; it goes together with 7 March.
    store().removeEvent(march()[2], Span::futureEvents);
    EXPECT_EQ(startsOf(march()), (std::vector<Date>{utc(2025, 3, 3, 8), utc(2025, 3, 5, 8)}));
    // Removing from the first occurrence onwards leaves nothing of the series.
    store().removeEvent(march()[0], Span::futureEvents);
    EXPECT_TRUE(march().empty());
}

TEST_P(EventStoreContractTest, RemovingADetachedOccurrenceRemovesItForGood) {
    saveDailySeries();
    Event second = march()[1];
    // Moves 4 March to a day the rule does not reach, so the two places it could reappear in are
    // told apart.
    second.startDate = utc(2025, 3, 20, 8);
    second.endDate = utc(2025, 3, 20, 9);
    // Removes the event as the save returned it. Dropping just the change would not do, because
    // the rule would then give 4 March again.
    store().removeEvent(store().saveEvent(second, Span::thisEvent), Span::thisEvent);
    EXPECT_EQ(startsOf(march()), (std::vector<Date>{utc(2025, 3, 3, 8), utc(2025, 3, 5, 8),
                                                    utc(2025, 3, 6, 8), utc(2025, 3, 7, 8)}));
}

TEST_P(EventStoreContractTest, SavingFutureOccurrencesSplitsTheSeries) {
    const Event series = saveDailySeries();
    Event third = march()[2];
    // Moves start and end by the same hour, so the length stays the same.
    third.startDate = third.startDate.addingSeconds(3600);
    third.endDate = third.endDate.addingSeconds(3600);
    const Event saved = store().saveEvent(third, Span::futureEvents);
    // The old series keeps its identifier and its first two days; the part from 5 March on becomes
    // an event of its own.
    EXPECT_NE(saved.eventIdentifier, series.eventIdentifier);

    const auto events = march();
    ASSERT_EQ(events.size(), 5u) << "the count goes on where the old series stopped";
    // Two of the five occurrences stay in the old series, so the new one gets the remaining three,
    // 5 to 7 March. With a fresh count of five it would run to 9 March and make seven in all.
    EXPECT_EQ(startsOf(events), (std::vector<Date>{utc(2025, 3, 3, 8), utc(2025, 3, 4, 8), utc(2025, 3, 5, 9),
                                                   utc(2025, 3, 6, 9), utc(2025, 3, 7, 9)}));
    EXPECT_EQ(events[1].eventIdentifier, series.eventIdentifier);
    EXPECT_EQ(events[2].eventIdentifier, saved.eventIdentifier);
    EXPECT_EQ(events[4].eventIdentifier, saved.eventIdentifier);
    // The split begins a regular series and not a detached change, so the occurrence date is the
    // new start and not the old 08:00.
    EXPECT_EQ(events[2].occurrenceDate, events[2].startDate);
    EXPECT_NE(events[2].externalIdentifier, events[1].externalIdentifier);
}

TEST_P(EventStoreContractTest, SavingFutureOccurrencesFromTheFirstMovesTheWholeSeries) {
    const Event series = saveDailySeries();
    // Index 3 is 6 March, which leaves a gap that the later move has to respect.
    store().removeEvent(march()[3], Span::thisEvent);
    Event first = march()[0];
    first.startDate = first.startDate.addingSeconds(1800);
    first.endDate = first.endDate.addingSeconds(1800);
    first.title = "Daily, half past";
    const Event saved = store().saveEvent(first, Span::futureEvents);
    // Nothing of the old series would remain before the first occurrence, so it is changed in
    // place and not split.
    EXPECT_EQ(saved.eventIdentifier, series.eventIdentifier);
    const auto events = march();
    // The gap belonged to 08:00 on 6 March and has to move along to 08:30; left at the old time it
    // would match no occurrence, and the day would come back.
    EXPECT_EQ(startsOf(events), (std::vector<Date>{utc(2025, 3, 3, 8, 30), utc(2025, 3, 4, 8, 30),
                                                   utc(2025, 3, 5, 8, 30), utc(2025, 3, 7, 8, 30)}))
        << "the removed occurrence stays removed";
    for (const Event& event : events)
        EXPECT_EQ(event.title, "Daily, half past");
}

TEST_P(EventStoreContractTest, EndlessSeriesStopsAtTheHorizonWhichTheQueryReports) {
    Event weekly = newEvent(calendar_, "Weekly", utc(2025, 3, 3, 8), utc(2025, 3, 3, 9));
    weekly.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::weekly, 1)};
    // For a new event the span does not cut the rule short: saved with thisEvent, the series still
    // repeats.
    store().saveEvent(weekly, Span::thisEvent);
    // Lies after the horizon, so it must be missing from the result although the query asks for
    // all time to come.
    Event far = newEvent(calendar_, "Beyond", utc(2026, 6, 1), utc(2026, 6, 1, 1));
    store().saveEvent(far, Span::thisEvent);

    const auto result = store().events(utc(2025, 3, 1), Date::distantFuture(), store().calendars());
    // 365 days after 1 March 2025 is 1 March 2026.
    const Date horizon = utc(2025, 3, 1).addingSeconds(365 * 86400.0);
    EXPECT_EQ(result.covered, (CoveredInterval{utc(2025, 3, 1), horizon}));
    // The 52nd Monday counted from 3 March 2025 is 23 February 2026. The next, 2 March 2026, is
    // one day past the horizon.
    EXPECT_EQ(result.events.size(), 52u);
    for (const Event& event : result.events)
        EXPECT_LE(event.startDate, horizon);
}

TEST_P(EventStoreContractTest, WithoutFullAccessReadsFindNothingAndWritesFail) {
    const Event saved =
        store().saveEvent(newEvent(calendar_, "Kept", utc(2025, 3, 5), utc(2025, 3, 5, 1)), Span::thisEvent);
    // writeOnly stands among these because here it does not permit a save either.
    for (const auto status : {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted,
                              AuthorizationStatus::denied, AuthorizationStatus::writeOnly}) {
        backend_->setStatus(status);
        EXPECT_EQ(store().authorizationStatus(), status);
        EXPECT_TRUE(store().calendars().empty());
        EXPECT_TRUE(store().sources().empty());
        EXPECT_FALSE(store().eventWithIdentifier(saved.eventIdentifier));
        // Names the calendar directly, since calendars() is empty in these states: the query
        // itself has to hold back, not merely be asked for no calendars.
        const auto result = store().events(utc(2025, 3, 1), utc(2025, 4, 1), {calendar_});
        EXPECT_TRUE(result.events.empty());
        EXPECT_FALSE(result.covered.contains(utc(2025, 3, 5))) << "nothing was covered";
        // An end before the start is an interval that holds no instant. A caller can thus tell
        // "not looked" from "looked and found nothing".
        EXPECT_LT(result.covered.end, result.covered.start);
        try {
            store().saveEvent(newEvent(calendar_, "New", utc(2025, 3, 6), utc(2025, 3, 6, 1)),
                              Span::thisEvent);
            // Reached when the save did not throw, which would otherwise pass without a word.
            ADD_FAILURE() << "saved without access";
        } catch (const EventStoreError& error) {
            EXPECT_EQ(error.code(), EventStoreErrorCode::notAuthorized);
        }
        EXPECT_THROW(store().removeEvent(saved, Span::thisEvent), EventStoreError);
    }
    backend_->setStatus(AuthorizationStatus::fullAccess);
    // The event was hidden, not lost, and the refused saves and removals left no trace.
    EXPECT_EQ(march().size(), 1u);
}

// The prompt covers the app only while it asks, and goes with the answer in force.
TEST_P(EventStoreContractTest, AccessRequestAnswersOnceAndGrantsOnlyWhenItMayAsk) {
    // Without full access, notDetermined and writeOnly lead to a prompt, which is granted here.
    // denied and restricted are refused without one, and fullAccess is confirmed without one.
    struct Case {
        AuthorizationStatus before;
        bool granted;
        AuthorizationStatus after;
        std::vector<std::string> prompts;
    } cases[] = {
        {AuthorizationStatus::notDetermined, true, AuthorizationStatus::fullAccess, {"shows", "goes 3"}},
        {AuthorizationStatus::writeOnly, true, AuthorizationStatus::fullAccess, {"shows", "goes 3"}},
        {AuthorizationStatus::fullAccess, true, AuthorizationStatus::fullAccess, {}},
        {AuthorizationStatus::denied, false, AuthorizationStatus::denied, {}},
        {AuthorizationStatus::restricted, false, AuthorizationStatus::restricted, {}},
    };
    for (const Case& c : cases) {
        backend_->setStatus(c.before);
        // Cleared for each case, as the record would otherwise still hold the prompts of the case
        // before.
        backend_->prompts.clear();
        int calls = 0;
        store().requestFullAccessToEvents([&](bool granted, const std::optional<EventStoreError>& error) {
            ++calls;
            EXPECT_EQ(granted, c.granted) << rawValue(c.before);
            // A refusal is a plain answer of false and not an error.
            EXPECT_FALSE(error);
        });
        // Checked without waiting, so the answer has to arrive before the request returns.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(store().authorizationStatus(), c.after) << rawValue(c.before);
        EXPECT_EQ(backend_->prompts, c.prompts) << rawValue(c.before);
    }
}

TEST_P(EventStoreContractTest, InvalidSavesFailWithTheirError) {
    // Each change breaks one thing in an event that is otherwise valid. The unknown event's
    // identifier starts with that of the real calendar, so it is the event and not the calendar
    // that cannot be found.
    struct Case {
        const char* name;
        std::function<void(Event&)> change;
        EventStoreErrorCode code;
    } cases[] = {
        {"end before start", [](Event& e) { e.endDate = e.startDate.addingSeconds(-1); },
         EventStoreErrorCode::datesInverted},
        {"no calendar", [](Event& e) { e.calendar = {}; }, EventStoreErrorCode::noCalendar},
        {"unknown event",
         [](Event& e) { e.eventIdentifier = e.calendar.calendarIdentifier + "/nothing.ics"; },
         EventStoreErrorCode::eventNotFound},
        {"unreadable rule", [](Event& e) { e.recurrenceRules = {{"FREQ=SOMETIMES"}}; },
         EventStoreErrorCode::invalidRecurrenceRule},
    };
    for (const Case& c : cases) {
        Event event = newEvent(calendar_, c.name, utc(2025, 3, 5), utc(2025, 3, 5, 1));
        c.change(event);
        try {
            store().saveEvent(event, Span::thisEvent);
            ADD_FAILURE() << c.name;
        } catch (const EventStoreError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
        }
    }
    // The store checks before it keeps anything, so none of the refused events may show up.
    EXPECT_TRUE(march().empty());
}

// An unreadable rule is found only after the edit began: the changed
// occurrences already lifted out of the series must go back or be freed.
TEST_P(EventStoreContractTest, AnEditRefusedForItsRuleChangesNothing) {
    // Prepares a series with a changed occurrence on 4 March and a removed one on 6 March, since
    // both could be lost when an edit is broken off. Four events remain in before.
    saveDailySeries();
    Event second = march()[1];
    second.title = "Daily, changed";
    store().saveEvent(second, Span::thisEvent);
    store().removeEvent(march()[3], Span::thisEvent);
    const auto before = march();
    // Index 0 is the first occurrence, where the edit changes the whole series in place. Index 2
    // is 5 March, where the edit splits it.
    for (const std::size_t from : {0u, 2u}) {
        Event edited = before[from];
        edited.recurrenceRules = {{"FREQ=SOMETIMES"}};
        try {
            store().saveEvent(edited, Span::futureEvents);
            ADD_FAILURE() << from;
        } catch (const EventStoreError& error) {
            EXPECT_EQ(error.code(), EventStoreErrorCode::invalidRecurrenceRule) << from;
        }
        // Compares whole events, so the changed title, the gap and the rules are all covered. The
        // second turn relies on this too, as it edits an event read before the first.
        EXPECT_EQ(march(), before) << from;
    }
}

// The function at the end names the runs after the backend, InMemory or Vdir, where GoogleTest
// would otherwise number them.
INSTANTIATE_TEST_SUITE_P(Backends, EventStoreContractTest,
                         testing::Values(BackendCase{"InMemory",
                                                     [] { return std::make_unique<MemoryBackend>(); }},
                                         BackendCase{"Vdir", [] { return std::make_unique<VdirBackend>(); }}),
                         [](const testing::TestParamInfo<BackendCase>& info) { return info.param.name; });

} // namespace
