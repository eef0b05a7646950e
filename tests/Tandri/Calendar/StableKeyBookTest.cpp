/*
 * Tests a book that keeps the stable keys of the last batch and brings them up to date, instead of
 * working them out anew each time. Every answer is held against EventMirrorKeyPolicy::stableKeys,
 * which makes the keys from nothing. The book relies on an EventBatchChanges that steps once
 * through every batch in order, and tells through changes() what its latest answer altered.
 * Batches come in two kinds, with unchanged events as the same objects or as equal new ones,
 * because the result must not depend on which it is.
 */
#include "Tandri/Calendar/StableKeyBook.h"

#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::sourceEvent;
using test_support::unixDate;
using Events = std::vector<CalendarSourceEvent>;

// Makes new objects on each call, so two batches from the same list are equal in content but share
// no event.
CalendarSourceEvents shared(const Events& events) {
    CalendarSourceEvents batch;
    for (const CalendarSourceEvent& event : events)
        batch.push_back(event);
    return batch;
}

// The batch with each event equal to one of the earlier batch handed on as that very object, as a read does.
CalendarSourceEvents handedOn(const Events& events, const Events& earlier,
                              const CalendarSourceEvents& shared) {
    CalendarSourceEvents batch;
    for (const CalendarSourceEvent& event : events) {
        const auto same = std::find(earlier.begin(), earlier.end(), event);
        if (same == earlier.end())
            batch.push_back(event);
        else
            batch.push_back(shared.shared(static_cast<std::size_t>(same - earlier.begin())));
    }
    return batch;
}

// Two zones, so that a test can change the calendar alone while the events stay the same.
const platform::Calendar berlin(*platform::TimeZone::named("Europe/Berlin"));
const platform::Calendar utc(platform::TimeZone::gmt());

constexpr double week = 7 * 86400;

CalendarSourceEvent named(CalendarSourceEvent event, std::string externalIdentifier, bool recurring = false) {
    event.externalIdentifier = std::move(externalIdentifier);
    event.isRecurring = recurring;
    return event;
}

// A single event, two occurrences of a series, an all-day event, one without a name.
Events firstBatch() {
    CalendarSourceEvent allDay = named(sourceEvent("E4", 1748736000), "ext-4");
    allDay.isAllDay = true;
    return {named(sourceEvent("E1", 1000), "ext-1"), named(sourceEvent("E2", 5000), "ext-2", true),
            named(sourceEvent("E2", 5000 + week), "ext-2", true), allDay, sourceEvent("E5", 9000)};
}

// An answer that tells its changes names every key whose stable key it gave otherwise, came or went.
void expectChangesTold(const StableKeyChanges& changes, const OccurrenceKeyMap& before,
                       const OccurrenceKeyMap& after, const std::string& name) {
    if (!changes.changedKeys)
        return;
    const auto told = [&](const std::string& key) {
        return std::find(changes.changedKeys->begin(), changes.changedKeys->end(), key) !=
               changes.changedKeys->end();
    };
    for (const auto& [key, stable] : after) {
        if (const auto was = before.find(key); was == before.end() || was->second != stable) {
            EXPECT_TRUE(told(key)) << name << ": " << key;
        }
    }
    // Keys that went are missing from the new map, so the loop above cannot see them.
    for (const auto& [key, stable] : before) {
        if (!after.contains(key)) {
            EXPECT_TRUE(told(key)) << name << ": " << key << " went";
        }
    }
}

// Each case changes the first batch; the book must answer the second as a fresh making does.
TEST(StableKeyBookTest, AnswersEveryBatchAsAFreshMakingWould) {
    struct Case {
        const char* name;
        std::function<void(Events&)> change;
        // The calendar for the changed batch only; the first batch and the way back use berlin.
        // The time zone case thus switches zones twice with the same events.
        const platform::Calendar& calendar = berlin;
    };
    const Case cases[] = {
        {"nothing changed", [](Events&) {}},
        {"an external identifier edited", [](Events& events) { events[0].externalIdentifier = "ext-1b"; }},
        {"an event added", [](Events& events) { events.push_back(named(sourceEvent("E6", 7000), "ext-6")); }},
        {"an event removed", [](Events& events) { events.erase(events.begin() + 1); }},
        {"a name another calendar's event repeats",
         [](Events& events) {
             // The twin has the name and start of E1 but sits in calendar C2. E1 itself is
             // untouched, yet its key may change because its name is no longer unique.
             CalendarSourceEvent twin = named(sourceEvent("X1", 1000, "C2"), "ext-1");
             twin.calendarTitle = "Work";
             events.push_back(twin);
         }},
        {"a name that now repeats", [](Events& events) { events[4].externalIdentifier = "ext-1"; }},
        {"a series turned single", [](Events& events) { events[1].isRecurring = false; }},
        {"a detached occurrence", [](Events& events) { events[2].isDetached = true; }},
        {"an occurrence moved",
         [](Events& events) { events[2].occurrenceStartDate = unixDate(5000 + 2 * week); }},
        {"a day event turned timed", [](Events& events) { events[3].isAllDay = false; }},
        {"another time zone", [](Events&) {}, utc},
        {"two events of one occurrence key", [](Events& events) { events.push_back(events[0]); }},
        {"two new events of one occurrence key",
         [](Events& events) {
             // Both share one occurrence key but differ in name, so a single entry has to stand
             // for the two. The book must settle on the same one as a fresh making.
             events.push_back(named(sourceEvent("E7", 8000), "ext-7"));
             events.push_back(named(sourceEvent("E7", 8000), "ext-7b"));
         }},
    };
    for (const Case& c : cases)
        for (const bool handOn : {false, true}) {
            SCOPED_TRACE(handOn ? "unchanged events handed on" : "every event read anew");
            StableKeyBook book;
            EventBatchChanges steps;
            const Events first = firstBatch();
            const CalendarSourceEvents firstShared = shared(first);
            // Copied, not held as a pointer: the book may reuse its map for the next answer, and
            // the old keys are needed for comparison.
            OccurrenceKeyMap before = *book.stableKeys(firstShared, steps.step(firstShared), berlin);
            Events second = first;
            c.change(second);
            const CalendarSourceEvents secondShared =
                handOn ? handedOn(second, first, firstShared) : shared(second);
            const OccurrenceKeyMap after =
                *book.stableKeys(secondShared, steps.step(secondShared), c.calendar);
            EXPECT_EQ(after, EventMirrorKeyPolicy::stableKeys(secondShared, c.calendar)) << c.name;
            // changes() speaks of the latest answer, so it has to be read before the book is asked
            // again.
            expectChangesTold(book.changes(), before, after, c.name);
            // Going back undoes the case, so an added event is also tested as a removed one and a
            // repeat that began as one that ends.
            const CalendarSourceEvents back = handOn ? handedOn(first, second, secondShared) : shared(first);
            before = *book.stableKeys(back, steps.step(back), berlin);
            EXPECT_EQ(before, EventMirrorKeyPolicy::stableKeys(back, berlin)) << c.name << ", and back";
            expectChangesTold(book.changes(), after, before, std::string(c.name) + ", and back");
        }
}

// Repeated names take the calendar title; a repeat that ends or begins changes the other event's key too.
TEST(StableKeyBookTest, FollowsNamesThatRepeat) {
    CalendarSourceEvent home = named(sourceEvent("E1", 1000), "ext-1");
    CalendarSourceEvent work = named(sourceEvent("X1", 1000, "C2"), "ext-1");
    work.calendarTitle = "Work";
    // In turn: a repeat from the start, a new title on one side, the repeat ending, beginning
    // again, and the other event leaving. In the third and fourth batches home is unchanged while
    // its key may still have to follow the event beside it.
    const Events batches[] = {
        {home, work},
        {home,
         [&] {
             CalendarSourceEvent renamed = work;
             renamed.calendarTitle = "Office";
             return renamed;
         }()},
        {home},
        {home, work},
        {work},
    };
    // One book and one tracker for all batches, as each answer builds on the one before.
    StableKeyBook book;
    EventBatchChanges steps;
    for (std::size_t i = 0; i < std::size(batches); ++i) {
        const CalendarSourceEvents batch = shared(batches[i]);
        EXPECT_EQ(*book.stableKeys(batch, steps.step(batch), berlin),
                  EventMirrorKeyPolicy::stableKeys(batch, berlin))
            << "batch " << i;
    }
}

// The changes of a step are told against the batch before it; a book that did not see that batch makes its
// keys whole.
TEST(StableKeyBookTest, ABatchTheBookMissedIsNotPatchedOver) {
    const Events first = firstBatch();
    Events second = first;
    second.push_back(named(sourceEvent("E6", 7000), "ext-6"));
    Events third = second;
    third[0].externalIdentifier = "ext-1b";
    const CalendarSourceEvents firstShared = shared(first);
    const CalendarSourceEvents secondShared = handedOn(second, first, firstShared);
    const CalendarSourceEvents thirdShared = handedOn(third, second, secondShared);
    StableKeyBook book;
    EventBatchChanges steps;
    book.stableKeys(firstShared, steps.step(firstShared), berlin);
    // Steps the tracker without asking the book. The next step then reports just the edited E1,
    // and a book that patched its keys from the first batch would lack E6.
    steps.step(secondShared);
    EXPECT_EQ(*book.stableKeys(thirdShared, steps.step(thirdShared), berlin),
              EventMirrorKeyPolicy::stableKeys(thirdShared, berlin));
}

// The answers are numbered, so that a reader tells one it missed; an
// unchanged batch changes nothing, and a patched one only its events' keys.
TEST(StableKeyBookTest, NumbersItsAnswersAndTellsWhatTheyChanged) {
    StableKeyBook book;
    EventBatchChanges steps;
    Events batch = firstBatch();
    const CalendarSourceEvents first = shared(batch);
    book.stableKeys(first, steps.step(first), berlin);
    EXPECT_EQ(book.changes().answer, 1u);
    // No list at all means that the keys were made whole, so a reader has to take everything as
    // changed.
    EXPECT_FALSE(book.changes().changedKeys) << "the first answer is made whole";
    book.stableKeys(first, steps.step(first), berlin);
    EXPECT_EQ(book.changes().answer, 2u);
    // A list that is there but empty says something else: the answer is known to have changed
    // nothing.
    EXPECT_EQ(book.changes().changedKeys, std::vector<std::string>());
    batch[0].externalIdentifier = "ext-1b";
    // batch has been edited already, so the earlier list is made afresh. Four of the five events
    // are found in it and handed on; E1 no longer matches and goes in as a new object.
    const CalendarSourceEvents changed = handedOn(batch, firstBatch(), first);
    book.stableKeys(changed, steps.step(changed), berlin);
    EXPECT_EQ(book.changes().answer, 3u);
    // Editing the external identifier leaves the occurrence key alone, so one key is told, not an
    // old and a new one.
    EXPECT_EQ(book.changes().changedKeys,
              std::vector<std::string>{EventMirrorKeyPolicy::occurrenceKey(batch[0])});
    const CalendarSourceEvents inUtc = shared(batch);
    book.stableKeys(inUtc, steps.step(inUtc), utc);
    EXPECT_EQ(book.changes().answer, 4u);
    EXPECT_FALSE(book.changes().changedKeys) << "another zone makes them whole";
}

TEST(StableKeyBookTest, ReusesItsMapButNeverChangesOneACallerHolds) {
    StableKeyBook book;
    EventBatchChanges steps;
    const Events first = firstBatch();
    const CalendarSourceEvents firstShared = shared(first);
    // Holding this pointer is the point of the test: as long as a caller has the map, the book
    // must put later changes in another one.
    const auto kept = book.stableKeys(firstShared, steps.step(firstShared), berlin);
    // Compares the pointers, not the contents, so an equal copy would fail.
    EXPECT_EQ(book.stableKeys(firstShared, steps.step(firstShared), berlin), kept)
        << "an unchanged batch is answered by the same map";
    Events second = first;
    second[0].externalIdentifier = "ext-1b";
    const CalendarSourceEvents secondShared = shared(second);
    const auto changed = book.stableKeys(secondShared, steps.step(secondShared), berlin);
    // Checked after the book has answered the edited batch, so a change made in place would show
    // up here as the key for "ext-1b".
    EXPECT_EQ(*kept, EventMirrorKeyPolicy::stableKeys(shared(first), berlin));
    EXPECT_EQ(*changed, EventMirrorKeyPolicy::stableKeys(shared(second), berlin));
}

} // namespace
} // namespace tandri
