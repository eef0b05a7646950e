/*
 * Checks how EventBatchChanges tells which events were added and dropped between one batch and the
 * next. A step either takes the telling that came with a read or walks both batches, comparing
 * events by object and not by content. It remembers the last batch and read number, so the order
 * of steps matters, and a told step may let its batch go. A step also carries a number by which a
 * book knows whether the changes follow on the batch it saw last.
 */
#include "Tandri/Calendar/EventBatchChanges.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {
namespace {

using test_support::batchOf;
using test_support::sourceEvent;
using Shared = CalendarSourceEvents::Shared;

// Keeps the order but loses which object an event is, so an event read anew shows the same name in
// both lists.
std::vector<std::string> identifiers(const std::vector<Shared>& events) {
    std::vector<std::string> ids;
    for (const Shared& event : events)
        ids.push_back(event->eventIdentifier);
    return ids;
}

TEST(EventBatchChangesTest, TellsTheEventsAddedAndDroppedWhereverTheBatchesPart) {
    std::vector<Shared> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(std::make_shared<const CalendarSourceEvent>(sourceEvent("E" + std::to_string(i), i)));
    // A new object counts as a new event even when its identifier is already in the batch.
    const auto fresh = [](const std::string& id) {
        return std::make_shared<const CalendarSourceEvent>(sourceEvent(id, 100));
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<Shared>&)> change;
        std::vector<std::string> added, dropped;
    };
    // Order alone is no change. The first rotation takes E1 from place 1 to the end and the second
    // brings E7 from the end to place 1; both expect empty lists. Events that are told come in the
    // order of their batch, so A stands before Z.
    const std::vector<Case> cases{
        {"nothing changed", [](auto&) {}, {}, {}},
        {"one added in the middle", [&](auto& e) { e.insert(e.begin() + 3, fresh("N")); }, {"N"}, {}},
        {"one added first and one last",
         [&](auto& e) {
             e.insert(e.begin(), fresh("A"));
             e.push_back(fresh("Z"));
         },
         {"A", "Z"},
         {}},
        {"one removed", [](auto& e) { e.erase(e.begin() + 2); }, {}, {"E2"}},
        {"two removed apart",
         [](auto& e) {
             // Erases from the back so that place 1 still holds E1 afterwards.
             e.erase(e.begin() + 6);
             e.erase(e.begin() + 1);
         },
         {},
         {"E1", "E6"}},
        {"one read anew", [&](auto& e) { e[4] = fresh("E4"); }, {"E4"}, {"E4"}},
        {"one moved far back", [](auto& e) { std::rotate(e.begin() + 1, e.begin() + 2, e.end()); }, {}, {}},
        {"one moved far ahead", [](auto& e) { std::rotate(e.begin() + 1, e.begin() + 7, e.end()); }, {}, {}},
        {"all read anew",
         [&](auto& e) {
             for (auto& event : e)
                 event = fresh(event->eventIdentifier);
         },
         {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"},
         {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"}},
        {"emptied", [](auto& e) { e.clear(); }, {}, {"E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"}},
    };
    for (const Case& c : cases) {
        EventBatchChanges changes;
        EXPECT_FALSE(changes.step(batchOf(first)).changes) << "a first batch has nothing to be told against";
        std::vector<Shared> second = first;
        c.change(second);
        const auto told = changes.step(batchOf(second)).changes;
        ASSERT_TRUE(told) << c.name;
        EXPECT_EQ(identifiers(told->added), c.added) << c.name;
        EXPECT_EQ(identifiers(told->dropped), c.dropped) << c.name;
        // Stepping back to the first batch must swap the two lists, which also shows that the
        // second batch was remembered.
        const auto back = changes.step(batchOf(first)).changes;
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(identifiers(back->added), c.dropped) << c.name << ", and back";
        EXPECT_EQ(identifiers(back->dropped), c.added) << c.name << ", and back";
    }
}

// A read's own telling is taken only when it is told against the read of the last call and fits both
// batches; else the batches are walked, which the events below, all read anew, would tell apart.
TEST(EventBatchChangesTest, TakesAReadsTellingOnlyAgainstTheLastReadAndWhereItFits) {
    const auto fresh = [](const std::string& id) {
        return std::make_shared<const CalendarSourceEvent>(sourceEvent(id, 100));
    };
    const std::vector<Shared> first{fresh("A"), fresh("B"), fresh("C")};
    // B read anew and D added after it.
    const std::vector<Shared> second{first[0], fresh("B"), fresh("D"), first[2]};
    // In order: the read it is told against, the places removed from the old batch, the places
    // added in the new batch and the dropped events. Here B leaves place 1, and the new B and D
    // stand at places 1 and 2.
    const EventBatchChanges::Told told{7, {1}, {1, 2}, {first[1]}};
    // Fits both batches, but would tell A dropped and added again.
    const EventBatchChanges::Told misleading{7, {0}, {0, 1}, {first[0]}};
    struct Case {
        const char* name;
        std::uint64_t lastRead, read;
        EventBatchChanges::Told told;
    };
    // Apart from the first, each case must fall back to the walk and still find B and D added and
    // B dropped. Four removed and five added also come to 3 - 4 + 5 = 4, so comparing the sizes
    // alone is not enough. Old places run from 0 to 2 and new ones from 0 to 3, which puts 3 and 4
    // just past the ends.
    const std::vector<Case> cases{
        {"told against the last read", 7, 8, told},
        {"told against an earlier read", 6, 8, misleading},
        {"told by a read without a number", 7, 0, misleading},
        {"telling more removed than were there",
         7,
         8,
         {7, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {first[0], first[1], first[2], first[2]}}},
        {"telling a removed place past the end", 7, 8, {7, {3}, {1, 2}, {first[2]}}},
        {"telling an added place past the end", 7, 8, {7, {1}, {1, 4}, {first[1]}}},
        {"telling fewer dropped events than removed places", 7, 8, {7, {0}, {0, 1}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventBatchChanges changes;
        changes.step(batchOf(first), c.lastRead);
        const auto taken = changes.step(batchOf(second), c.read, c.told).changes;
        ASSERT_TRUE(taken);
        EXPECT_EQ(identifiers(taken->added), (std::vector<std::string>{"B", "D"}));
        EXPECT_EQ(identifiers(taken->dropped), std::vector<std::string>{"B"});
        EXPECT_EQ(taken->added.front(), second[1]) << "the very events of the batch";
        EXPECT_EQ(taken->dropped.front(), first[1]);
    }
    // A telling that is taken is not checked against the events: it costs no walk.
    EventBatchChanges changes;
    changes.step(batchOf(first), 7);
    // Both batches hold the same events, so a walk would find nothing. Getting A back in both
    // lists shows that the telling was used as it stood.
    const auto taken =
        changes.step(batchOf(first), 8, EventBatchChanges::Told{7, {0}, {0}, {first[0]}}).changes;
    ASSERT_TRUE(taken);
    EXPECT_EQ(identifiers(taken->added), std::vector<std::string>{"A"});
    EXPECT_EQ(taken->dropped, std::vector<Shared>{first[0]}) << "the told events themselves";
}

// Over reads told and not, each step tells what a walk of its two batches finds, or nothing where it
// cannot: a batch its read told in full is let go, for the reader to change its own list in place, and
// then only the next read's own telling can tell the next batch.
TEST(EventBatchChangesTest, EachStepTellsWhatAWalkFindsOrNothingWhereItLetTheLastBatchGo) {
    // An untold step passes no telling, a told one names the read just before it, and the third
    // kind names a read that was never stepped.
    enum class Read { untold, told, toldAgainstAnother };
    struct Change {
        std::vector<std::size_t> removed, added;
    };
    // The last drops every event.
    const std::vector<Change> changeAt{{{1, 3}, {0, 4}}, {{0}, {2}}, {{0, 1, 2, 3, 4}, {}}};
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::vector<bool> tells;
    };
    using enum Read;
    // A step right after a told one cannot walk, because the last batch was let go. An untold step
    // keeps its batch, so the step after it can tell again.
    const std::vector<Case> cases{
        {"told each time, down to every event dropped", {told, told, told}, {true, true, true}},
        {"told, then not", {told, untold}, {true, false}},
        {"told, then against another read", {told, toldAgainstAnother}, {true, false}},
        {"not told, then against another read", {untold, toldAgainstAnother}, {true, true}},
        {"told, then not twice", {told, untold, untold}, {true, false, true}},
    };
    int made = 0;
    const auto fresh = [&] {
        ++made;
        return std::make_shared<const CalendarSourceEvent>(sourceEvent("N" + std::to_string(made), made));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shared> batch;
        for (int i = 0; i < 5; ++i)
            batch.push_back(fresh());
        std::uint64_t read = 10;
        EventBatchChanges stepped;
        stepped.step(batchOf(batch), read);
        for (std::size_t k = 0; k < c.reads.size(); ++k) {
            SCOPED_TRACE(k);
            const Change& change = changeAt[k];
            // Built before the read number goes up, so it names the previous read. The numbers
            // start at 10 and rise by one a step, so they stay far below 99.
            EventBatchChanges::Told telling{
                c.reads[k] == toldAgainstAnother ? 99 : read, change.removed, change.added, {}};
            std::vector<Shared> next;
            // Removed places count in the old batch, so they are looked up there before anything
            // is inserted.
            for (std::size_t at = 0; at < batch.size(); ++at)
                if (std::find(change.removed.begin(), change.removed.end(), at) != change.removed.end())
                    telling.dropped.push_back(batch[at]);
                else
                    next.push_back(batch[at]);
            // Added places count in the finished batch, so they must be inserted in ascending
            // order. In the first change N1, N3 and N5 remain, and inserting at 0 and then 4 gives
            // N6, N1, N3, N5, N7.
            for (const std::size_t at : change.added)
                next.insert(next.begin() + static_cast<std::ptrdiff_t>(at), fresh());
            CalendarSourceEvents events = batchOf(next);
            const auto changes =
                stepped.step(events, ++read, c.reads[k] == untold ? std::nullopt : std::optional(telling))
                    .changes;
            EXPECT_EQ(changes.has_value(), c.tells[k]);
            if (changes) {
                // A new tracker given the same two batches without a telling has to walk them,
                // which makes it the reference.
                EventBatchChanges walked;
                walked.step(batchOf(batch));
                const auto walk = walked.step(batchOf(next)).changes;
                ASSERT_TRUE(walk);
                EXPECT_EQ(changes->added, walk->added);
                EXPECT_EQ(changes->dropped, walk->dropped);
            }
            // An empty list has no storage whose address could be compared.
            if (!next.empty()) {
                // The address is taken before the release. Getting the same storage back is
                // expected only after a told step, since otherwise the tracker still needs the
                // batch for its next walk.
                const Shared* list = events.sharedInOrder().data();
                EXPECT_EQ(events.release().data() == list, c.reads[k] == told)
                    << "the list let go by the steps";
            }
            batch = next;
        }
    }
}

// A book takes a step's changes only when its own last batch is the one they are told against.
TEST(EventBatchChangesTest, AStepsChangesAreForTheBookThatSawTheBatchBefore) {
    // The batches all hold the same event, so the answers below depend on the step numbers alone.
    const std::vector<Shared> events{std::make_shared<const CalendarSourceEvent>(sourceEvent("E1", 1))};
    EventBatchChanges changes, other;
    const auto first = changes.step(batchOf(events));
    const auto second = changes.step(batchOf(events));
    const auto third = changes.step(batchOf(events));
    const auto elsewhere = other.step(batchOf(events));
    const auto elsewhereNext = other.step(batchOf(events));
    // Each number is one book's memory of the last step it saw, with 0 for none. Asking since()
    // also moves it on to that step, so the order of the calls below matters.
    std::uint64_t fresh = 0, following = 0, skipping = 0, mixed = 0;
    EXPECT_FALSE(first.since(following)) << "a first batch tells no changes";
    EXPECT_FALSE(second.since(fresh)) << "a book that saw no batch";
    EXPECT_TRUE(second.since(following));
    EXPECT_TRUE(third.since(following));
    // Each call is expected to be false, so || goes on to the next one and the number moves
    // through all of them.
    EXPECT_FALSE(first.since(skipping) || third.since(skipping)) << "a book that missed a batch";
    // If both trackers simply counted from 1, the second step here would seem to follow the other
    // tracker's first.
    EXPECT_FALSE(elsewhere.since(mixed) || second.since(mixed) || elsewhereNext.since(mixed))
        << "numbers of two trackers never meet";
}

TEST(EventBatchChangesTest, CannotTellAfterForgettingOrForAnEventStandingTwiceWhereTheBatchesPart) {
    const auto one = std::make_shared<const CalendarSourceEvent>(sourceEvent("E1", 1));
    const auto two = std::make_shared<const CalendarSourceEvent>(sourceEvent("E2", 2));
    const auto three = std::make_shared<const CalendarSourceEvent>(sourceEvent("E3", 3));
    EventBatchChanges changes;
    changes.step(batchOf({one, two}));
    changes.forget();
    EXPECT_FALSE(changes.step(batchOf({one, two})).changes);
    // Neither place agrees with the last batch, so the doubled event lies where the batches differ
    // and no changes are told.
    EXPECT_FALSE(changes.step(batchOf({three, three})).changes);
    changes.step(batchOf({one, two}));
    // The last place holds the same event in both batches, so only the first place differs: E1
    // gives way to a second E2.
    const auto told = changes.step(batchOf({two, two})).changes;
    ASSERT_TRUE(told) << "an event standing twice where the batches agree counts twice";
    EXPECT_EQ(identifiers(told->added), std::vector<std::string>{"E2"});
    EXPECT_EQ(identifiers(told->dropped), std::vector<std::string>{"E1"});
}

} // namespace
} // namespace tandri
