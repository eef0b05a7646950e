/*
 * Runs the calendar service over event stores held in memory or in a temporary folder and checks
 * authorization states, calendar lists, reads of occurrences, and the calendars and events it
 * writes. A test fills a store, lets the service read or change it, then compares the values
 * returned or looks into the store itself. Several reads go on to the mirror service, whose
 * tombstones depend on which calendars were read in full and how far the read interval reached.
 * Where a horizon matters the clock stands at 1 March 2025, so the expected dates can be worked
 * out by hand.
 */
#include "Tandri/Calendar/CalendarAccessService.h"

#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/EventKitTestSupport.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/CalendarAccessError.h"
#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Calendar/CalendarStoreValues.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Model/ModelTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace eventkit = platform::eventkit;
using eventkit::AuthorizationStatus;
using eventkit::EventCalendar;
using eventkit::SourceType;
using eventkit_test::newEvent;
using eventkit_test::utc;

// The store gives the calendar its identifier when it is added or saved, so tests go on with the
// returned calendar, not with this one.
EventCalendar calendarIn(const eventkit::CalendarSource& source, const std::string& title,
                         bool writable = true) {
    EventCalendar calendar;
    calendar.title = title;
    calendar.source = source;
    calendar.allowsContentModifications = writable;
    // Expected below as "#194CB2": 0.1 of 255 is 25.5 and gives 0x19, which is 25, so fractions
    // are cut off, not rounded. A change of these numbers changes the expected hex strings too.
    calendar.color = {0.1, 0.3, 0.7};
    return calendar;
}

// The shadows differ in identifier, calendar and start only. Those are what the tombstone tests
// turn on: the calendar must have been read in full and the start must lie in the read interval.
std::shared_ptr<LocalEventShadow> shadowIn(const std::string& id, const std::string& calendarID,
                                           platform::Date start) {
    return test_support::shadow(id, "E", start.unixSeconds(), {}, calendarID);
}

// A store held in memory with one local account, read as a device in Berlin on
// 2025-03-01 whose expansion horizon is one year.
class CalendarAccessServiceTest : public ::testing::Test {
protected:
    CalendarAccessServiceTest()
        : store_(std::make_shared<eventkit::InMemoryEventStore>(eventkit_test::pinnedOptions())),
          service_(store_,
                   platform::DeviceEnvironment{std::make_shared<platform::ManualClock>(utc(2025, 3, 1)),
                                               "en_US",
                                               {"en-US"},
                                               *platform::TimeZone::named("Europe/Berlin")}) {
        // The one source at the start, so a calendar the service makes in the plain fixture can
        // land nowhere else.
        local_ = store_->addSource(SourceType::local, "On this device");
    }

    EventCalendar addCalendar(const std::string& title, bool writable = true) {
        return store_->addCalendar(calendarIn(local_, title, writable));
    }
    // Returns the event as stored, with its identifier; later edits and removals must start from
    // that copy to reach the same event.
    eventkit::Event save(const EventCalendar& calendar, const std::string& title, platform::Date start,
                         double seconds = 3600) {
        return store_->saveEvent(newEvent(calendar, title, start, start.addingSeconds(seconds)),
                                 eventkit::Span::thisEvent);
    }

    // Stands before service_ because members are initialised in the order of their declaration and
    // the service is built from this pointer. The tests keep it to change the store behind the
    // service's back.
    std::shared_ptr<eventkit::InMemoryEventStore> store_;
    CalendarAccessService service_;
    eventkit::CalendarSource local_;
};

TEST_F(CalendarAccessServiceTest, AuthorizationStates) {
    // Full access comes out as legacyAuthorized; the tests below expect that state wherever a read
    // was allowed.
    const std::pair<AuthorizationStatus, CalendarAuthorizationState> cases[] = {
        {AuthorizationStatus::notDetermined, CalendarAuthorizationState::notDetermined},
        {AuthorizationStatus::restricted, CalendarAuthorizationState::restricted},
        {AuthorizationStatus::denied, CalendarAuthorizationState::denied},
        {AuthorizationStatus::fullAccess, CalendarAuthorizationState::legacyAuthorized},
        {AuthorizationStatus::writeOnly, CalendarAuthorizationState::writeOnly},
    };
    for (const auto& [status, state] : cases) {
        // The same service is asked after each change of status, so it must look at the store
        // again and not keep its first answer.
        store_->setAuthorizationStatus(status);
        EXPECT_EQ(service_.authorizationState(), state);
    }
}

TEST_F(CalendarAccessServiceTest, RequestingFullAccess) {
    store_->setAuthorizationStatus(AuthorizationStatus::notDetermined);
    store_->setAccessRequestAnswer(false);
    EXPECT_FALSE(service_.requestFullAccess());
    // Set back before the next request, so that it starts undecided whatever the refused one left
    // behind.
    store_->setAuthorizationStatus(AuthorizationStatus::notDetermined);
    store_->setAccessRequestAnswer(true);
    EXPECT_TRUE(service_.requestFullAccess());
    // The grant shows in the state as well as in the returned value.
    EXPECT_EQ(service_.authorizationState(), CalendarAuthorizationState::legacyAuthorized);

    store_->setAuthorizationStatus(AuthorizationStatus::notDetermined);
    // A request that fails is told apart from one refused: the store's error comes out as an
    // exception, while a refusal returns false.
    store_->setAccessRequestError(eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed));
    EXPECT_THROW(service_.requestFullAccess(), eventkit::EventStoreError);
}

TEST_F(CalendarAccessServiceTest, CalendarsByTitleIgnoringCase) {
    addCalendar("gamma");
    // Read-only and titled like the later "beta" but for case. It serves both the tie in the
    // ordering and the filter for writable calendars.
    const EventCalendar firstBeta = addCalendar("Beta", false);
    addCalendar("alpha");
    const EventCalendar secondBeta = addCalendar("beta");
    const std::vector<CalendarDescriptor> calendars = service_.eventCalendars();
    std::vector<std::string> titles;
    for (const CalendarDescriptor& calendar : calendars)
        titles.push_back(calendar.title);
    // With case ignored the two betas are equal, and the one added first is expected first; a
    // comparison of bytes would put "Beta" before "alpha".
    EXPECT_EQ(titles, (std::vector<std::string>{"alpha", "Beta", "beta", "gamma"}));
    EXPECT_EQ(calendars[1],
              (CalendarDescriptor{firstBeta.calendarIdentifier, "Beta", "#194CB2", false, "On this device"}));
    EXPECT_EQ(calendars[2].id, secondBeta.calendarIdentifier);

    // Both betas are selected, but the first cannot be written to, so only the second is left.
    EXPECT_EQ(filterWritableSelectedCalendars(calendars,
                                              {firstBeta.calendarIdentifier, secondBeta.calendarIdentifier}),
              (std::vector<CalendarDescriptor>{calendars[2]}));
    // An empty selection means no calendar, not all of them.
    EXPECT_TRUE(filterWritableSelectedCalendars(calendars, {}).empty());
}

// A later read hands on what an earlier one made where the store found it
// unchanged, the same objects, and makes afresh an edited event, every event
// of a renamed calendar (its title is in each) and what a longer read finds.
TEST_F(CalendarAccessServiceTest, AReadHandsOnTheOccurrencesTheStoreFoundUnchanged) {
    const EventCalendar home = addCalendar("Home");
    EventCalendar work = addCalendar("Work");
    save(work, "Standup", utc(2025, 3, 3, 9));
    eventkit::Event dentist = save(home, "Dentist", utc(2025, 3, 4, 9));
    save(home, "Gym", utc(2025, 3, 5, 9));
    // Starts at noon on 1 April, after the end of the first read at midnight but before that of
    // the second, which goes to 2 April.
    save(home, "Later", utc(2025, 4, 1, 12));
    const std::set<std::string> selected{home.calendarIdentifier, work.calendarIdentifier};
    const CalendarEventsRead first =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), selected);
    // Standup, Dentist and Gym in order of start, which makes Gym the event at index 2 that the
    // loop below looks for.
    ASSERT_EQ(first.events.size(), 3u);

    dentist.title = "Dentist at ten";
    // Saved from the copy the store returned, so this edits the dentist event and adds no second
    // one.
    store_->saveEvent(dentist, eventkit::Span::thisEvent);
    work.title = "Office";
    store_->saveCalendar(work);
    const CalendarEventsRead second =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 2), selected);
    // A service with no earlier read has nothing to hand on and makes all its events anew.
    // Equality with it shows that reusing objects leaves no stale value in the second read.
    CalendarAccessService fresh(
        store_, platform::DeviceEnvironment{std::make_shared<platform::ManualClock>(utc(2025, 3, 1)),
                                            "en_US",
                                            {"en-US"},
                                            *platform::TimeZone::named("Europe/Berlin")});
    EXPECT_EQ(second, fresh.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 2), selected));
    ASSERT_EQ(second.events.size(), 4u);
    for (std::size_t i = 0; i < second.events.size(); ++i) {
        // Compares addresses, not values. Standup carries the old calendar title, Dentist was
        // edited and Later was not read before, so Gym is the one object that may come back.
        const bool handedOn = second.events.shared(i) == first.events.shared(2);
        EXPECT_EQ(handedOn, second.events[i].title == "Gym") << second.events[i].title;
    }
    // Same interval, same selection and no change in between, so all four objects must be those of
    // the second read.
    const CalendarEventsRead third =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 2), selected);
    for (std::size_t i = 0; i < third.events.size(); ++i)
        EXPECT_EQ(third.events.shared(i), second.events.shared(i)) << third.events[i].title;
}

// Makes a new clock for each call, held at the same instant, so that services built separately
// have the same horizon and zone and their reads can be compared.
platform::DeviceEnvironment berlinDevice() {
    return {std::make_shared<platform::ManualClock>(utc(2025, 3, 1)),
            "en_US",
            {"en-US"},
            *platform::TimeZone::named("Europe/Berlin")};
}

// After each change a read finds what a fresh service finds, and hands on
// the object of the read before exactly for each occurrence that read found
// alike: also past a long run of occurrences gone, and not for a calendar
// the read before left out. Where it tells how it differs from the read
// before, that is what walking the two reads finds, as is what the sync's
// tracker of the batches, stepped with every read, tells; and a read before
// still held keeps its own events, though the two share what stayed, while
// one let go leaves its list to the next read to change in place.
void expectReadsHandOnExactlyTheUnchangedOccurrences(const std::shared_ptr<eventkit::EventStore>& store,
                                                     bool storeTellsChanges, bool readBeforeHeld) {
    // One service lives through all the changes, since handing on needs its memory of the read
    // before. The services it is compared with are made new for a single read.
    const CalendarAccessService service(store, berlinDevice());
    const EventCalendar home = store->saveCalendar(calendarIn(store->sources().at(0), "Home"));
    const EventCalendar work = store->saveCalendar(calendarIn(store->sources().at(0), "Work"));
    const auto save = [&](const EventCalendar& calendar, const std::string& title, platform::Date start) {
        return store->saveEvent(newEvent(calendar, title, start, start.addingSeconds(3600)),
                                eventkit::Span::thisEvent);
    };
    std::vector<eventkit::Event> homeEvents;
    // One event an hour from midnight on 2 March, so the index is the hour: number 119 starts at
    // 23:00 on 6 March. The changes below pick events by that index.
    for (int hour = 0; hour < 120; ++hour)
        homeEvents.push_back(
            save(home, "Home " + std::to_string(hour), utc(2025, 3, 2).addingSeconds(3600.0 * hour)));
    // Starts together with "Home 33" but in the other calendar, so leaving Work out takes an event
    // from the middle of the list.
    save(work, "Standup", utc(2025, 3, 3, 9));
    std::set<std::string> selected{home.calendarIdentifier, work.calendarIdentifier};
    // Captures the selection by reference, so a change that alters the set takes effect at the
    // next read.
    const auto readNow = [&](const CalendarAccessService& reader) {
        return reader.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), selected);
    };
    // Pairs the address with the title: the address shows that it is the same object, the title
    // makes a failure readable. The order of the events counts in the comparison too.
    const auto identifiers = [](const std::vector<CalendarSourceEvents::Shared>& events) {
        std::vector<std::pair<const CalendarSourceEvent*, std::string>> ids;
        for (const auto& event : events)
            ids.emplace_back(event.get(), event->title);
        return ids;
    };
    // Takes shared ownership of the events without holding the read's list. They stay alive while
    // their addresses are compared, so a new event cannot turn up at the address of one already
    // freed.
    const auto sharedOf = [](const CalendarSourceEvents& events) {
        std::vector<CalendarSourceEvents::Shared> shared;
        for (std::size_t i = 0; i < events.size(); ++i)
            shared.push_back(events.shared(i));
        return shared;
    };
    CalendarEventsRead before = readNow(service);
    // Follows the whole sequence of reads, unlike the two trackers made inside the loop, which see
    // one pair of reads each. It has to be stepped with this first read to have something to
    // compare the next with.
    EventBatchChanges stepped;
    stepped.step(before.events, before.number, before.change);
    // The read before's events themselves, whether or not its list is still held.
    std::vector<CalendarSourceEvents::Shared> beforeEvents = sharedOf(before.events);
    // Kept apart because the read itself may be emptied on the next lines, while the number is
    // still needed to check what a later change refers to.
    std::uint64_t beforeNumber = before.number;
    if (!readBeforeHeld)
        before = {};
    std::size_t toldReads = 0;
    // The changes run in this order on one store and build on each other. None picks by index an
    // event that an earlier one removed: 10, then 20 to 99, then 110, then 0 and 119.
    struct Change {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"an event removed", [&] { store->removeEvent(homeEvents[10], eventkit::Span::thisEvent); }},
        {"a long run of neighbouring events removed",
         [&] {
             // Eighty removals between two reads, so the events that stay, such as "Home 100", lie
             // far from their old positions and must still be recognised.
             for (int hour = 20; hour < 100; ++hour)
                 store->removeEvent(homeEvents[hour], eventkit::Span::thisEvent);
         }},
        {"an event added", [&] { save(home, "Added", utc(2025, 3, 2, 12, 30)); }},
        {"an event edited",
         [&] {
             // Edits a copy; the entry in homeEvents keeps the old title and is not used again.
             eventkit::Event edited = homeEvents[110];
             edited.title = "Edited";
             store->saveEvent(edited, eventkit::Span::thisEvent);
         }},
        {"events added and removed at both ends",
         [&] {
             // Number 0 and number 119 are the first and last of the hourly events. "First" on 1
             // March then comes before all that are left and "Last" on 30 March after them, so
             // both edges of the list move at once.
             store->removeEvent(homeEvents[0], eventkit::Span::thisEvent);
             store->removeEvent(homeEvents[119], eventkit::Span::thisEvent);
             save(work, "First", utc(2025, 3, 1, 1));
             save(work, "Last", utc(2025, 3, 30));
         }},
        {"a calendar left out", [&] { selected = {home.calendarIdentifier}; }},
        {"the calendar chosen again", [&] { selected.insert(work.calendarIdentifier); }},
        {"nothing changed", [] {}},
        {"every event removed",
         [&] {
             // Asks the store, not homeEvents, for what is left, since by now that includes
             // "Added", "Standup", "First" and "Last" and lacks the events removed before.
             for (const eventkit::Event& event :
                  store->events(utc(2025, 3, 1), utc(2025, 4, 1), {home, work}).events)
                 store->removeEvent(event, eventkit::Span::thisEvent);
         }},
        {"an event added to none", [&] { save(work, "Alone", utc(2025, 3, 12)); }},
    };
    for (const Change& change : changes) {
        change.apply();
        // The one read by the long-lived service in this round. The comparisons below use it
        // together with beforeEvents, beforeNumber and, where held, before.
        const CalendarEventsRead after = readNow(service);
        if (readBeforeHeld) {
            // Compares the held list with the pointers copied right after it was read. A store of
            // changes into a shared list would show here as added or missing events.
            EXPECT_EQ(sharedOf(before.events), beforeEvents) << change.name;
        }
        // The service made here has no read before, so this checks the values and order of the
        // events without relying on what was handed on.
        EXPECT_EQ(after, readNow(CalendarAccessService(store, berlinDevice()))) << change.name;
        std::set<const CalendarSourceEvent*> earlier;
        for (const auto& event : beforeEvents)
            earlier.insert(event.get());
        for (std::size_t i = 0; i < after.events.size(); ++i) {
            // Looks for an equal event by value, while the check below looks by address. Their
            // agreement works both ways: an event found alike must be the old object, and one that
            // differs must not be.
            const bool foundAlike =
                std::find_if(beforeEvents.begin(), beforeEvents.end(), [&](const auto& event) {
                    return *event == after.events[i];
                }) != beforeEvents.end();
            EXPECT_EQ(earlier.contains(after.events.shared(i).get()), foundAlike)
                << change.name << ": " << after.events[i].title;
        }
        // Holds also for the round in which nothing changed: the number belongs to the read, not
        // to its content.
        EXPECT_NE(after.number, beforeNumber) << change.name;
        // Gets neither numbers nor a change, so it has only the two lists to go by. Its answer is
        // the measure for the other two trackers.
        EventBatchChanges walked;
        walked.step(test_support::batchOf(beforeEvents));
        const auto byWalking = walked.step(after.events).changes;
        // The differences are dereferenced below, so a missing value has to end the run here.
        ASSERT_TRUE(byWalking) << change.name;
        // A store need not say how a read differs; without a change the tracker that relies on one
        // is left out for this round.
        if (after.change) {
            ++toldReads;
            // A change is of use only to a reader that holds the very read it starts from, and
            // this number names it.
            EXPECT_EQ(after.change->since, beforeNumber) << change.name;
            EventBatchChanges told;
            // Given the number of the read before, so that it matches the change's since and the
            // change can be applied.
            told.step(test_support::batchOf(beforeEvents), beforeNumber);
            const auto byTelling = told.step(after.events, after.number, after.change).changes;
            ASSERT_TRUE(byTelling) << change.name;
            EXPECT_EQ(identifiers(byTelling->added), identifiers(byWalking->added)) << change.name;
            EXPECT_EQ(identifiers(byTelling->dropped), identifiers(byWalking->dropped)) << change.name;
        }
        // Stepped in each round, also where the store told nothing. A round left out would leave
        // the tracker at an older read than the one the next change starts from.
        const auto bySteps = stepped.step(after.events, after.number, after.change).changes;
        // No answer is allowed only for a read that came without a change; where there is an
        // answer it must equal the walked one.
        EXPECT_TRUE(bySteps || !after.change) << change.name << ": a told read always tells the tracker";
        if (bySteps) {
            EXPECT_EQ(identifiers(bySteps->added), identifiers(byWalking->added)) << change.name;
            EXPECT_EQ(identifiers(bySteps->dropped), identifiers(byWalking->dropped)) << change.name;
        }
        // Moved on after the last comparison of the round, since the checks above need the read
        // before.
        beforeEvents = sharedOf(after.events);
        beforeNumber = after.number;
        // When nothing is to be held, before stays empty and after goes at the end of the round,
        // so no list from here outlives it into the next read.
        if (readBeforeHeld)
            before = after;
    }
    // For a store that tells changes one told read is enough, as some reads may come without; for
    // the other store there must be none.
    EXPECT_EQ(toldReads > 0, storeTellsChanges);
}

TEST_F(CalendarAccessServiceTest, AReadAfterEachChangeHandsOnExactlyTheUnchangedOccurrences) {
    // The store in memory is expected to tell no changes, so here the reads are compared by their
    // lists alone.
    expectReadsHandOnExactlyTheUnchangedOccurrences(store_, false, true);
}

// The vdir store tells a read as a change of the one before wherever its
// folders' reports say what changed.
TEST(CalendarAccessServiceVdirTest, AReadAfterEachChangeHandsOnExactlyTheUnchangedOccurrences) {
    for (const bool readBeforeHeld : {true, false}) {
        SCOPED_TRACE(readBeforeHeld ? "the read before held" : "the read before let go");
        // Made anew for each pass, so the second does not find the first one's calendars and
        // events.
        TemporaryDirectory folder;
        // Written before the store is made, so that the store finds full access granted for this
        // folder.
        eventkit::CalendarAccessFile(folder / "calendars").write(AuthorizationStatus::fullAccess);
        expectReadsHandOnExactlyTheUnchangedOccurrences(
            std::make_shared<eventkit::VdirEventStore>(folder / "calendars", eventkit_test::pinnedOptions()),
            true, readBeforeHeld);
    }
}

TEST_F(CalendarAccessServiceTest, TheReadSaysWhatItCouldSee) {
    const EventCalendar home = addCalendar("Home");
    const EventCalendar work = addCalendar("Work");
    // Exists and has an event but is not selected, so it may appear neither among the calendars
    // read nor among the missing.
    const EventCalendar unselected = addCalendar("Other");
    save(work, "Standup", utc(2025, 3, 3, 9));
    save(home, "Dentist", utc(2025, 3, 4, 9));
    save(unselected, "Not read", utc(2025, 3, 4, 10));
    const std::set<std::string> selected{home.calendarIdentifier, work.calendarIdentifier,
                                         "deleted-calendar"};

    const CalendarEventsRead read =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), selected);
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0].title, "Standup");
    EXPECT_EQ(read.events[1].title, "Dentist");
    EXPECT_EQ(read.authorizationState, CalendarAuthorizationState::legacyAuthorized);
    EXPECT_EQ(read.readCalendarIDs,
              (std::set<std::string>{home.calendarIdentifier, work.calendarIdentifier}));
    // An identifier that was selected but that no calendar has is reported, not dropped in
    // silence.
    EXPECT_EQ(read.missingCalendarIDs, (std::set<std::string>{"deleted-calendar"}));
    // Both calendars were read without trouble, so the two sets agree; they part where an item in
    // a calendar cannot be read.
    EXPECT_EQ(read.calendarIDsReadInFull(), read.readCalendarIDs);
    EXPECT_EQ(read.readInterval, (platform::DateInterval{utc(2025, 3, 1), utc(2025, 4, 1)}));

    // The user deletes a calendar: its events are missing, and it says so.
    store_->removeCalendar(work.calendarIdentifier);
    // The selection is unchanged, so the removed calendar moves from the calendars read to the
    // missing ones.
    const CalendarEventsRead afterRemoval =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), selected);
    EXPECT_EQ(afterRemoval.readCalendarIDs, (std::set<std::string>{home.calendarIdentifier}));
    EXPECT_EQ(afterRemoval.missingCalendarIDs,
              (std::set<std::string>{work.calendarIdentifier, "deleted-calendar"}));

    // Access withdrawn: nothing can be read, so nothing counts as deleted.
    store_->setAuthorizationStatus(AuthorizationStatus::denied);
    const CalendarEventsRead denied =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), selected);
    EXPECT_TRUE(denied.events.empty());
    EXPECT_EQ(denied.authorizationState, CalendarAuthorizationState::denied);
    // The set that permits tombstones is empty, so the empty list of events cannot be taken for
    // deletions.
    EXPECT_TRUE(denied.calendarIDsReadInFull().empty());

    const CalendarEventsRead nothingSelected =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), {});
    EXPECT_TRUE(nothingSelected.events.empty());
    EXPECT_TRUE(nothingSelected.readCalendarIDs.empty());
}

TEST_F(CalendarAccessServiceTest, TheReadIntervalEndsWhereRecurringSeriesWereExpanded) {
    const EventCalendar home = addCalendar("Home");
    eventkit::Event weekly = newEvent(home, "Swim", utc(2025, 3, 3, 18), utc(2025, 3, 3, 19));
    // A weekly rule without an end. Expansion has to stop somewhere even though the read asks for
    // the distant future.
    weekly.recurrenceRules = {eventkit::RecurrenceRule::every(eventkit::RecurrenceFrequency::weekly, 1)};
    store_->saveEvent(weekly, eventkit::Span::thisEvent);
    const CalendarEventsRead read = service_.sourceEventsForCalendarIDs(
        utc(2025, 3, 1), platform::Date::distantFuture(), {home.calendarIdentifier});
    EXPECT_EQ(read.readInterval.start, utc(2025, 3, 1));
    // One year after the clock's 1 March 2025, not the end asked for: occurrences past it were not
    // looked for.
    EXPECT_EQ(read.readInterval.end, utc(2026, 3, 1));
    // Front and back of an empty list may not be touched, so the test stops here if nothing was
    // read.
    ASSERT_FALSE(read.events.empty());
    EXPECT_TRUE(read.events.back().occurrenceStartDate <= read.readInterval.end);
    EXPECT_TRUE(read.events.front().isRecurring);
}

TEST_F(CalendarAccessServiceTest, NeitherALostCalendarNorTheUnreadFutureBecomeTombstones) {
    const EventCalendar home = addCalendar("Home");
    const EventCalendar work = addCalendar("Work");
    const std::set<std::string> selected{home.calendarIdentifier, work.calendarIdentifier};
    // Shadows from an earlier sync: one per calendar, and one beyond the horizon.
    const auto homeShadow = shadowIn("home-shadow", home.calendarIdentifier, utc(2025, 3, 5));
    const auto workShadow = shadowIn("work-shadow", work.calendarIdentifier, utc(2025, 3, 5));
    // January 2027 lies past the end of the read, 1 March 2026, although its calendar is read in
    // full.
    const auto farShadow = shadowIn("far-shadow", home.calendarIdentifier, utc(2027, 1, 1));
    store_->removeCalendar(work.calendarIdentifier);

    const CalendarEventsRead read =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), platform::Date::distantFuture(), selected);
    // A shadow becomes a tombstone only if both limits let it: the work shadow fails on the
    // calendar, which was not read, and the far shadow on the interval. The home shadow passes
    // both and has no event, so it alone is given.
    const auto tombstones = EventMirrorService().makeShadowTombstones(
        {}, {homeShadow, workShadow, farShadow}, read.calendarIDsReadInFull(), read.readInterval);
    EXPECT_EQ(test_support::idsOf(tombstones), (std::vector<std::string>{"home-shadow"}));

    store_->setAuthorizationStatus(AuthorizationStatus::denied);
    const CalendarEventsRead denied =
        service_.sourceEventsForCalendarIDs(utc(2025, 3, 1), platform::Date::distantFuture(), selected);
    // Even the home shadow, a tombstone a moment ago, is kept now: with access denied no calendar
    // was read in full.
    EXPECT_TRUE(EventMirrorService()
                    .makeShadowTombstones({}, {homeShadow, workShadow}, denied.calendarIDsReadInFull(),
                                          denied.readInterval)
                    .empty());
}

// A calendar folder holding an item the store could not read: the events of
// that item may still be there, so none of the calendar's vanished events counts
// as deleted, while its neighbour's do.
TEST(CalendarAccessServiceVdirTest, ACalendarWithAnUnreadableItemIsNotReadInFull) {
    TemporaryDirectory folder;
    const auto root = folder / "calendars";
    eventkit::CalendarAccessFile(root).write(AuthorizationStatus::fullAccess);
    auto store = std::make_shared<eventkit::VdirEventStore>(root, eventkit_test::pinnedOptions());
    CalendarAccessService service(store, {std::make_shared<platform::ManualClock>(utc(2025, 3, 1)),
                                          "en_US",
                                          {"en-US"},
                                          *platform::TimeZone::named("Europe/Berlin")});
    std::set<std::string> selected;
    for (const std::string title : {"Home", "Work"}) {
        const EventCalendar calendar = store->saveCalendar(calendarIn(store->sources().at(0), title));
        store->saveEvent(newEvent(calendar, title + " event", utc(2025, 3, 5), utc(2025, 3, 5, 1)),
                         eventkit::Span::thisEvent);
        selected.insert(calendar.calendarIdentifier);
    }
    // The set is ordered by identifier, so this is the calendar with the lower one, whichever
    // title it has. Both were set up alike, so either can play the part.
    const std::string home = *selected.begin();
    // A folder under the name of an item: it is listed like an event file but cannot be read as
    // one.
    std::filesystem::create_directory(root / home / "not-an-event.ics");
    // Both shadows are dated 6 March, where neither calendar has an event, so they differ only in
    // whether their calendar was read in full.
    const auto homeShadow = shadowIn("home-shadow", home, utc(2025, 3, 6));
    const auto workShadow = shadowIn("work-shadow", *selected.rbegin(), utc(2025, 3, 6));

    const CalendarEventsRead read =
        service.sourceEventsForCalendarIDs(utc(2025, 3, 1), utc(2025, 4, 1), selected);
    // The readable event beside the unreadable item is still returned; the calendar is partly
    // read, not skipped.
    EXPECT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.partlyReadCalendarIDs, std::set<std::string>{home});
    EXPECT_EQ(read.calendarIDsReadInFull(), std::set<std::string>{*selected.rbegin()});
    EXPECT_EQ(test_support::idsOf(EventMirrorService().makeShadowTombstones(
                  {}, {homeShadow, workShadow}, read.calendarIDsReadInFull(), read.readInterval)),
              std::vector<std::string>{"work-shadow"});
}

TEST_F(CalendarAccessServiceTest, AnOccurrenceMovedPastTheHorizonIsNoTombstone) {
    const EventCalendar home = addCalendar("Home");
    eventkit::Event weekly = newEvent(home, "Swim", utc(2025, 3, 3, 18), utc(2025, 3, 3, 19));
    weekly.recurrenceRules = {eventkit::RecurrenceRule::every(eventkit::RecurrenceFrequency::weekly, 1)};
    store_->saveEvent(weekly, eventkit::Span::thisEvent);
    // 16 February 2026 is fifty weeks after the first swim, so the series has an occurrence that
    // day; at() throws should it be missing.
    const auto inFebruary =
        store_->events(utc(2026, 2, 16), utc(2026, 2, 17), {home}).events.at(0); // inside the horizon
    eventkit::Event moved = inFebruary;
    // One month past the horizon of 1 March 2026, so the read finds the occurrence neither at its
    // old time nor at the new one.
    moved.startDate = utc(2026, 4, 1, 18);
    moved.endDate = utc(2026, 4, 1, 19);
    store_->saveEvent(moved, eventkit::Span::thisEvent);
    // Dated by the occurrence's original date, which stays the same when its start is moved.
    const auto shadow = shadowIn("moved-shadow", home.calendarIdentifier, *inFebruary.occurrenceDate);

    const CalendarEventsRead read = service_.sourceEventsForCalendarIDs(
        utc(2025, 3, 1), platform::Date::distantFuture(), {home.calendarIdentifier});
    // The interval ends before the moved occurrence's original date, not at the usual horizon.
    // That puts the shadow outside it, so the missing occurrence is not judged to be deleted.
    EXPECT_LT(read.readInterval.end, *inFebruary.occurrenceDate);
    EXPECT_TRUE(EventMirrorService()
                    .makeShadowTombstones({}, {shadow}, read.calendarIDsReadInFull(), read.readInterval)
                    .empty());
}

TEST_F(CalendarAccessServiceTest, SourceEventsAsTheStoreGivesThem) {
    const EventCalendar home = addCalendar("Home");
    eventkit::Event event = newEvent(home, "", utc(2025, 3, 5, 9), utc(2025, 3, 5, 10));
    event.eventIdentifier = "E1";
    // No title at all, and further down no zone and no occurrence date: the three values for which
    // makeSourceEvent has to find a substitute.
    event.title.reset();
    event.calendar = home;
    event.location = "Clinic";
    event.url = "https://example.com/a";
    event.externalIdentifier = "uid-1";
    event.isDetached = true;
    event.hasRecurrenceRules = true;
    const platform::TimeZone tokyo = *platform::TimeZone::named("Asia/Tokyo");
    const CalendarSourceEvent floating = makeSourceEvent(event, tokyo);
    // The title becomes "Untitled", the zone is the one passed in, and the occurrence start, the
    // third of the dates, is the event's own start.
    EXPECT_EQ(floating,
              (CalendarSourceEvent{"E1", home.calendarIdentifier, "Home", "#194CB2", utc(2025, 3, 5, 9),
                                   utc(2025, 3, 5, 10), utc(2025, 3, 5, 9), false, "Asia/Tokyo", "Untitled",
                                   "Clinic", std::nullopt, "https://example.com/a", true, "uid-1", true}));
    // A title that is present is taken as it stands; "Untitled" replaces only a missing one.
    event.title = "";
    // The event's own zone goes before the zone passed in.
    event.timeZoneIdentifier = "America/New_York";
    // A day before the start, so the test can tell that the occurrence start comes from this date
    // and not from the start.
    event.occurrenceDate = utc(2025, 3, 4, 9);
    const CalendarSourceEvent zoned = makeSourceEvent(event, tokyo);
    EXPECT_EQ(zoned.title, "");
    EXPECT_EQ(zoned.timeZoneIdentifier, "America/New_York");
    EXPECT_EQ(zoned.occurrenceStartDate, utc(2025, 3, 4, 9));
    // Made once with the event, the occurrence key is the one its fields give.
    CalendarSourceEvent byHand = zoned;
    // Cleared, so that the key computed below from the fields cannot be the stored one read back.
    byHand.readOccurrenceKey = {};
    // Without this the comparison below would also pass if both keys were empty.
    EXPECT_FALSE(zoned.readOccurrenceKey.text.empty());
    EXPECT_EQ(zoned.readOccurrenceKey.text, EventMirrorKeyPolicy::occurrenceKey(byHand));

    // Read through the service, a floating event takes the device's zone.
    save(home, "Floating", utc(2025, 3, 6, 9));
    const auto read = service_.readSourceEvents(utc(2025, 3, 6), utc(2025, 3, 7), {home});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].timeZoneIdentifier, "Europe/Berlin");
    EXPECT_EQ(read[0].occurrenceStartDate, utc(2025, 3, 6, 9));
    EXPECT_FALSE(read[0].isRecurring);
}

TEST_F(CalendarAccessServiceTest, AnInvitationsLocalEvent) {
    const EventCalendar home = addCalendar("Home");
    const EventCalendar other = addCalendar("Other");
    auto invitation =
        test_support::invitation("I1", "_A", "accepted", utc(2025, 3, 5, 18), utc(2025, 3, 5, 20));
    // Two hours from 18:00, the same times as the invitation's.
    const eventkit::Event recorded = save(home, "Dinner", utc(2025, 3, 5, 18), 7200);
    invitation->createdLocalEventID = recorded.eventIdentifier;
    EXPECT_TRUE(service_.hasLocalEvent(*invitation));
    store_->removeEvent(recorded, eventkit::Span::thisEvent);
    // The recorded identifier now leads nowhere and no other event matches, so there is no local
    // event.
    EXPECT_FALSE(service_.hasLocalEvent(*invitation));

    // Made again by hand, in any calendar, within a minute either way.
    const eventkit::Event again = save(other, "Dinner", utc(2025, 3, 5, 18, 1), 7200);
    // The identifier still names the removed event. The match comes from title and times: this
    // event starts and ends one minute late, just within the limit.
    EXPECT_TRUE(service_.hasLocalEvent(*invitation));
    invitation->createdLocalEventID = "";
    EXPECT_TRUE(service_.hasLocalEvent(*invitation));
    // Removed so that the store holds no match; the cases below check the comparison itself,
    // without a store.
    store_->removeEvent(again, eventkit::Span::thisEvent);

    struct Case {
        const char* name;
        std::optional<std::string> title;
        // Seconds added to the invitation's start and to its end. Each is held to the limit by
        // itself: 60 still matches, and 61 at one end fails though the other is exact.
        double startOffset;
        double endOffset;
        bool isAllDay;
        bool matches;
    };
    const Case cases[] = {
        {"same", "Dinner", 0, 0, false, true},
        {"60 seconds off", "Dinner", -60, 60, false, true},
        {"61 seconds off at the start", "Dinner", 61, 0, false, false},
        {"61 seconds off at the end", "Dinner", 0, -61, false, false},
        {"other letter case", "dinner", 0, 0, false, false},
        {"no title", std::nullopt, 0, 0, false, false},
        {"all-day", "Dinner", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eventkit::Event candidate = newEvent(home, "", invitation->startDate.addingSeconds(c.startOffset),
                                             invitation->endDate.addingSeconds(c.endOffset));
        // Set after the event is made, so that a case can also have no title at all.
        candidate.title = c.title;
        // An all-day event does not match even with the very same start and end.
        candidate.isAllDay = c.isAllDay;
        EXPECT_EQ(CalendarAccessService::invitationMatchesEvent(candidate, *invitation), c.matches);
    }
}

TEST_F(CalendarAccessServiceTest, TheAppCalendarIsFoundByTitleOrMade) {
    // Has the right title but cannot be written to, so it must be passed over and a second
    // calendar of that name made.
    const EventCalendar readOnly = addCalendar("Kovalt", false);
    const EventCalendar created = service_.ensureAppCalendar();
    EXPECT_NE(created.calendarIdentifier, readOnly.calendarIdentifier);
    EXPECT_EQ(created.title, "Kovalt");
    EXPECT_EQ(created.color, eventkit::Color::systemPink());
    EXPECT_EQ(created.source, local_);
    // The second call finds the calendar made by the first. The count below, the read-only one and
    // this one, shows that no third was added.
    EXPECT_EQ(service_.ensureAppCalendar().calendarIdentifier, created.calendarIdentifier);
    EXPECT_EQ(store_->calendars().size(), 2u);

    // Differs from "Kovalt" in case and in the accent on the A and is still taken as the app's
    // calendar, so titles are compared without regard to either.
    const EventCalendar accented = addCalendar("KOV\u00C1LT");
    // Leaves the accented calendar as the only writable candidate.
    store_->removeCalendar(created.calendarIdentifier);
    EXPECT_EQ(service_.ensureAppCalendar().calendarIdentifier, accented.calendarIdentifier);
}

TEST_F(CalendarAccessServiceTest, EventsGoToTheChosenCalendarOrTheAppCalendar) {
    const EventCalendar home = addCalendar("Home");
    const EventCalendar readOnly = addCalendar("Holidays", false);
    // "Home" here is the event's location, not the calendar; the calendar is chosen by the
    // identifier passed to createEvent.
    const LocalCalendarEventDraft draft{"Dinner", utc(2025, 3, 5, 18), utc(2025, 3, 5, 20), false,
                                        "Home",   std::nullopt};

    const CreatedCalendarEvent inHome = service_.createEvent(draft, home.calendarIdentifier);
    EXPECT_EQ(inHome.calendarIdentifier, home.calendarIdentifier);
    EXPECT_EQ(inHome.calendarTitle, "Home");
    EXPECT_EQ(inHome.calendarColorHex, "#194CB2");
    // Looked up in the store itself, to show that the event was saved and not just described in
    // the result.
    const auto saved = store_->eventWithIdentifier(inHome.eventIdentifier);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, "Dinner");
    EXPECT_EQ(saved->location, "Home");
    EXPECT_EQ(saved->notes, std::nullopt);
    EXPECT_EQ(saved->startDate, draft.startDate);

    // A calendar that cannot be written to, an identifier no calendar has, and no choice at all:
    // none is an error, and each time the event goes to the app's calendar.
    for (const std::optional<std::string>& id :
         {std::optional<std::string>(readOnly.calendarIdentifier),
          std::optional<std::string>("no-such-calendar"), std::optional<std::string>()}) {
        const CreatedCalendarEvent fallback = service_.createEvent(draft, id);
        EXPECT_EQ(fallback.calendarTitle, "Kovalt");
        EXPECT_EQ(fallback.calendarColorHex, "#FF2D55");
    }
}

TEST_F(CalendarAccessServiceTest, TheSourceForTheAppCalendar) {
    // Keeps a missing source as no value, so the comparison fails cleanly where dereferencing it
    // would be undefined.
    const auto sourceType = [](const std::optional<eventkit::CalendarSource>& source) {
        return source ? std::optional(source->sourceType) : std::nullopt;
    };
    eventkit::InMemoryEventStore& store = *store_;
    // The local source came first; rules, not the store's order, decide.
    store.addSource(SourceType::subscribed, "Holidays");
    const auto calDAV = store.addSource(SourceType::calDAV, "Server");
    // The server account wins over the local source, which was there before it, and the subscribed
    // one.
    EXPECT_EQ(sourceType(service_.appCalendarSource()), SourceType::calDAV);
    const EventCalendar onExchange =
        store.addCalendar(calendarIn(store.addSource(SourceType::exchange, "Office"), "Mail"));
    // The default calendar's account goes before the ranking by kind: Exchange is chosen now,
    // though the server account is still there.
    store.setDefaultCalendar(onExchange.calendarIdentifier);
    EXPECT_EQ(sourceType(service_.appCalendarSource()), SourceType::exchange);
}

// Without a default calendar the kind of account decides, whatever order the
// store lists them in: the preferred kind is always added last.
TEST(CalendarAccessServiceSourcesTest, TheAppCalendarPrefersServerThenCloudThenDeviceAccounts) {
    // Together the rows give the order calDAV, mobileMe, local, exchange. In the last row
    // birthdays and subscribed accounts are passed over, as no calendar can be made in them.
    const struct {
        std::vector<SourceType> sources;
        SourceType chosen;
    } cases[] = {
        {{SourceType::mobileMe, SourceType::calDAV}, SourceType::calDAV},
        {{SourceType::local, SourceType::exchange, SourceType::mobileMe}, SourceType::mobileMe},
        {{SourceType::exchange, SourceType::local}, SourceType::local},
        {{SourceType::birthdays, SourceType::subscribed, SourceType::exchange}, SourceType::exchange},
    };
    for (const auto& row : cases) {
        auto store = std::make_shared<eventkit::InMemoryEventStore>(eventkit_test::pinnedOptions());
        const CalendarAccessService service(store, platform::DeviceEnvironment::system());
        for (const SourceType type : row.sources)
            store->addSource(type, "Account " + std::to_string(eventkit::rawValue(type)));
        const auto source = service.appCalendarSource();
        // Every row has a usable account, and the source is dereferenced on the next line.
        ASSERT_TRUE(source);
        EXPECT_EQ(eventkit::rawValue(source->sourceType), eventkit::rawValue(row.chosen));
    }
}

TEST(CalendarAccessServiceSourcesTest, WithoutAWritableSourceThereIsNoAppCalendar) {
    auto store = std::make_shared<eventkit::InMemoryEventStore>(eventkit_test::pinnedOptions());
    CalendarAccessService service(store, platform::DeviceEnvironment::system());
    store->addSource(SourceType::subscribed, "Holidays");
    store->addSource(SourceType::birthdays, "Birthdays");
    // Caught by hand because the code and the text are checked as well as the type.
    try {
        service.ensureAppCalendar();
        // Reached only if nothing was thrown; without it the test would pass in that case.
        FAIL() << "no error";
    } catch (const CalendarAccessError& failure) {
        EXPECT_EQ(failure.code(), CalendarAccessErrorCode::noWritableCalendarSource);
        EXPECT_EQ(failure.localizedDescription(), "Tandri could not find a writable calendar source.");
    }
    const auto exchange = store->addSource(SourceType::exchange, "Office");
    // The same service succeeds once there is a usable account, so the failure before is not
    // remembered.
    EXPECT_EQ(service.ensureAppCalendar().source, exchange);
}

TEST_F(CalendarAccessServiceTest, SaveFailuresComeThrough) {
    const EventCalendar home = addCalendar("Home");
    // Set for one kind of operation and for its next call, so the calendar added above is
    // unaffected and the error meets the save of the event.
    store_->failNext(eventkit::StoreOperation::saveEvent,
                     eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed));
    EXPECT_THROW(service_.saveNewEvent({"Dinner", utc(2025, 3, 5), utc(2025, 3, 6), true, {}, {}}, home),
                 eventkit::EventStoreError);
    store_->failNext(eventkit::StoreOperation::saveCalendar,
                     eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed));
    // There is no app calendar yet, so the call has to save one and meets the failure; the store's
    // own error comes out, not one of the service's.
    EXPECT_THROW(service_.ensureAppCalendar(), eventkit::EventStoreError);
}

TEST_F(CalendarAccessServiceTest, ProbesFindAndDeleteTheAppCalendarsEventsByTitle) {
    const EventCalendar app = service_.ensureAppCalendar();
    const EventCalendar home = addCalendar("Home");
    // Saved from the last day to the first, so that finding 1 March in front shows sorting by
    // start and not the order of saving.
    for (int day = 25; day >= 1; --day)
        save(app, "Probe", utc(2025, 3, day, 12));
    // This and the next two saves must not be found: one is too far from 10 March, one differs in
    // case, and one is in another calendar.
    save(app, "Probe", utc(2025, 5, 1, 12));
    save(app, "probe", utc(2025, 3, 2, 12));
    save(home, "Probe", utc(2025, 3, 2, 12));
    const std::vector<eventkit::Event> found = service_.eventsTitled("Probe", utc(2025, 3, 10));
    ASSERT_EQ(found.size(), 25u);
    EXPECT_EQ(found.front().startDate, utc(2025, 3, 1, 12));
    EXPECT_EQ(found.back().startDate, utc(2025, 3, 25, 12));

    // One call deletes at most twenty: of the 25 found, five are left for another call.
    EXPECT_EQ(service_.deleteSeriesTitled("Probe", utc(2025, 3, 10)), 20);
    EXPECT_EQ(service_.eventsTitled("Probe", utc(2025, 3, 10)).size(), 5u);
    // No event with the title is no error, just a count of zero.
    EXPECT_EQ(service_.deleteSeriesTitled("Nothing", utc(2025, 3, 10)), 0);
}

// A store that saves events without giving them an identifier back.
class AnonymousSavingStore final : public eventkit::EventStore {
public:
    // Wraps a store and passes calls on to it unchanged, except that saveEvent blanks the
    // identifier in what it returns.
    explicit AnonymousSavingStore(std::shared_ptr<eventkit::EventStore> inner) : inner_(std::move(inner)) {}
    AuthorizationStatus authorizationStatus() const override { return inner_->authorizationStatus(); }
    void requestFullAccessToEvents(AccessCompletion completion) override {
        inner_->requestFullAccessToEvents(completion);
    }
    std::vector<EventCalendar> calendars() const override { return inner_->calendars(); }
    std::optional<EventCalendar> calendarWithIdentifier(const std::string& id) const override {
        return inner_->calendarWithIdentifier(id);
    }
    std::optional<EventCalendar> defaultCalendarForNewEvents() const override {
        return inner_->defaultCalendarForNewEvents();
    }
    std::vector<eventkit::CalendarSource> sources() const override { return inner_->sources(); }
    EventCalendar saveCalendar(const EventCalendar& calendar) override {
        return inner_->saveCalendar(calendar);
    }
    eventkit::EventQueryResult events(platform::Date start, platform::Date end,
                                      const std::vector<EventCalendar>& calendars) const override {
        return inner_->events(start, end, calendars);
    }
    std::optional<eventkit::Event> eventWithIdentifier(const std::string& id) const override {
        return inner_->eventWithIdentifier(id);
    }
    eventkit::Event saveEvent(const eventkit::Event& event, eventkit::Span span) override {
        eventkit::Event saved = inner_->saveEvent(event, span);
        // Only the returned copy loses its identifier; the wrapped store has saved the event with
        // its own.
        saved.eventIdentifier.clear();
        return saved;
    }
    void removeEvent(const eventkit::Event& event, eventkit::Span span) override {
        inner_->removeEvent(event, span);
    }

private:
    std::shared_ptr<eventkit::EventStore> inner_;
};

TEST(CalendarAccessServiceSavingTest, AnEventSavedWithoutIdentifierGetsAFreshUuid) {
    auto inner = std::make_shared<eventkit::InMemoryEventStore>(eventkit_test::pinnedOptions());
    const EventCalendar home =
        inner->addCalendar(calendarIn(inner->addSource(SourceType::local, "Local"), "Home"));
    // The service sees only the wrapper, while the calendar was set up in the store within, where
    // the wrapper's calls end up.
    CalendarAccessService service(std::make_shared<AnonymousSavingStore>(inner),
                                  platform::DeviceEnvironment::system());
    const LocalCalendarEventDraft draft{"Dinner", utc(2025, 3, 5, 18), utc(2025, 3, 5, 20), false, {}, {}};
    const std::string first = service.saveNewEvent(draft, home).eventIdentifier;
    // The same draft once more, so that an identifier derived from its content would come out
    // equal and fail the last check.
    const std::string second = service.saveNewEvent(draft, home).eventIdentifier;
    // The text form of a UUID: 32 hexadecimal digits and four hyphens, expected here in capitals.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first, platform::text::uppercased(first));
    EXPECT_NE(first, second);
}

TEST(CalendarAccessServiceProbeTest, DescribingOccurrences) {
    eventkit::Event event;
    event.eventIdentifier = "E1";
    event.startDate = platform::Date::fromUnixSeconds(10);
    // Present, so it is used in place of the start at 10. The half is rounded up, giving 91.
    event.occurrenceDate = platform::Date::fromUnixSeconds(90.5);
    eventkit::Event anonymous;
    // Has neither identifier nor occurrence date: nothing stands between the colon and the "@",
    // and the start is used. -1.5 gives -2, so halves are rounded away from zero.
    anonymous.startDate = platform::Date::fromUnixSeconds(-1.5);
    // The number in front is the index passed in; the list version below counts from 0 itself.
    EXPECT_EQ(describeEventOccurrence(2, event), "2:E1@91");
    EXPECT_EQ(describeEventOccurrences({event, anonymous}), (std::vector<std::string>{"0:E1@91", "1:@-2"}));
}

} // namespace
} // namespace tandri
