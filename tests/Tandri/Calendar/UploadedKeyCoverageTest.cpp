/*
 * Checks what UploadedKeyCoverage answers about two sides of one comparison: whether an uploaded
 * key is carried by no event, and which stable keys belong to events whose carried key is not
 * uploaded. An event batch goes through EventBatchChanges to become a step, the step and a
 * hand-built book answer go to update, and the questions follow with the same IDs that update was
 * given. The first two tests build a new coverage for each question. The last one keeps a coverage
 * and its EventBatchChanges over two updates and compares it with a new one.
 */
#include "Tandri/Calendar/UploadedKeyCoverage.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tandri {
namespace {

using test_support::sourceEvent;
using KeySet = UploadedShadowIDBook::KeySet;
using IDs = UploadedShadowIDBook::IDs;

// The book's answer at its call-th call, made whole unless the changed IDs are given.
IDs bookAnswer(KeySet uploaded, KeySet tombstones, std::uint64_t call = 1,
               std::optional<KeySet> changed = std::nullopt) {
    // A null changed pointer and an empty changed set mean different things. Null gives no list of
    // moved IDs, so the sets must be taken as they are, while an empty set says that nothing moved
    // since the call before.
    return {std::make_shared<const KeySet>(std::move(uploaded)),
            std::make_shared<const KeySet>(std::move(tombstones)), call,
            changed ? std::make_shared<const KeySet>(std::move(*changed)) : nullptr};
}

// The EventBatchChanges is a temporary, so its step sees these events as a first batch and no
// answer depends on an earlier question.
bool anyKeyMissing(const CalendarSourceEvents& events, const IDs& ids, const OccurrenceKeyMap& inherited) {
    UploadedKeyCoverage coverage;
    coverage.update(events, EventBatchChanges().step(events), ids);
    return coverage.anyKeyMissing(inherited, ids);
}

// The inherited map leads from an event's own occurrence key to the key it carries instead, and
// the stable map from an occurrence key to its stable key. An event absent from the inherited map
// carries its own key.
std::set<std::string> stableKeysToLookUp(const CalendarSourceEvents& events, const IDs& ids,
                                         const OccurrenceKeyMap& inherited, const OccurrenceKeyMap& stable) {
    UploadedKeyCoverage coverage;
    coverage.update(events, EventBatchChanges().step(events), ids);
    return coverage.stableKeysToLookUp(inherited, stable, ids);
}

// Two different keys of one event matter here: the carried key decides whether a lookup is needed,
// and the own key decides which stable key is returned.
TEST(UploadedKeyCoverageTest, StableKeysToLookUpTestTheInheritedKeyButLookUpTheOwnOne) {
    const auto moved = sourceEvent("E1", 1000);
    const auto fresh = sourceEvent("E2", 2000);
    const auto known = sourceEvent("E3", 3000);
    const std::string movedKey = EventMirrorKeyPolicy::occurrenceKey(moved);
    const std::string knownKey = EventMirrorKeyPolicy::occurrenceKey(known);
    const OccurrenceKeyMap inherited{{movedKey, "old-key"}};
    const OccurrenceKeyMap stable{{movedKey, "s1:moved"}, {"old-key", "s1:old"}, {knownKey, "s1:known"}};
    // The moved event carries "old-key", which is uploaded, so it drops out. The known event's own
    // key is not uploaded, which leaves "s1:known".
    EXPECT_EQ(stableKeysToLookUp({moved, fresh, known}, bookAnswer({"old-key"}, {}), inherited, stable),
              std::set<std::string>{"s1:known"})
        << "the moved event's inherited key is known; the fresh one has no stable key";
    // Now "old-key" is not uploaded, so the moved event needs a lookup. The result is "s1:moved",
    // found under its own key, and not "s1:old", which the stable map holds for the inherited key.
    EXPECT_EQ(stableKeysToLookUp({moved, fresh, known}, bookAnswer({knownKey}, {}), inherited, stable),
              std::set<std::string>{"s1:moved"});
    EXPECT_EQ(
        stableKeysToLookUp({moved, fresh, known}, bookAnswer({"old-key"}, {"old-key"}), inherited, stable),
        (std::set<std::string>{"s1:moved", "s1:known"}))
        << "a tombstone's key is not known";
}

// The rule under test is that a key is missing when it is uploaded, is not a tombstone's and is
// carried by no event.
TEST(UploadedKeyCoverageTest, AnyKeyMissingCountsEachKeyOnceThroughTheInheritedKeys) {
    const auto moved = sourceEvent("E1", 1000);
    const auto fresh = sourceEvent("E2", 2000);
    const std::string movedKey = EventMirrorKeyPolicy::occurrenceKey(moved);
    const std::string freshKey = EventMirrorKeyPolicy::occurrenceKey(fresh);
    const OccurrenceKeyMap inherited{{movedKey, "old-key"}};
    struct Case {
        const char* name;
        KeySet keys;
        KeySet tombstones;
        CalendarSourceEvents events;
        bool missing;
    };
    // Several rows would fool a comparison of plain counts. With {fresh, fresh} two events face
    // two uploaded keys, yet "gone" is carried by neither. With "old-key" uploaded and two
    // tombstones outside the uploaded set, subtracting the tombstones would leave fewer than no
    // keys, yet "old-key" is live and carried, so nothing is missing.
    const std::vector<Case> cases{
        {"every key carried, one inherited", {"old-key", freshKey}, {}, {moved, fresh}, false},
        {"the moved event's own key is not what it carries", {movedKey}, {}, {moved, fresh}, true},
        {"a key no event carries", {"old-key", freshKey, "gone"}, {}, {moved, fresh}, true},
        {"one key carried twice does not stand in for another", {freshKey, "gone"}, {}, {fresh, fresh}, true},
        {"no keys", {}, {}, {moved}, false},
        {"a tombstone's key no event carries",
         {"old-key", freshKey, "gone"},
         {"gone"},
         {moved, fresh},
         false},
        {"a tombstone's key the event carries is not carried",
         {"old-key", freshKey},
         {freshKey},
         {moved, fresh},
         false},
        {"tombstones outside the set", {"old-key"}, {"gone", freshKey}, {moved}, false},
        {"a tombstone hides none of the others", {"old-key", "gone"}, {freshKey}, {moved, fresh}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anyKeyMissing(c.events, bookAnswer(c.keys, c.tombstones), inherited), c.missing) << c.name;
}

// Each case changes one input of a kept coverage; its answers must be what a fresh one gives.
TEST(UploadedKeyCoverageTest, AKeptCoverageFollowsEveryChangedInput) {
    const auto event = [](const std::string& id, double start) {
        return std::make_shared<const CalendarSourceEvent>(sourceEvent(id, start));
    };
    const auto keyOf = [](const CalendarSourceEvents::Shared& shared) {
        return EventMirrorKeyPolicy::occurrenceKey(*shared);
    };
    const std::vector<CalendarSourceEvents::Shared> firstEvents{event("E1", 1000), event("E2", 2000),
                                                                event("E3", 3000)};
    const std::string key1 = keyOf(firstEvents[0]), key2 = keyOf(firstEvents[1]),
                      key3 = keyOf(firstEvents[2]);
    const auto added = event("E4", 4000);
    // The added event has a stable key too, although its own key is not uploaded. That is what
    // makes its arrival visible, because "s4" then joins the keys to look up.
    const OccurrenceKeyMap stable{{key1, "s1"}, {key2, "s2"}, {key3, "s3"}, {keyOf(added), "s4"}};
    // Everything uploaded, and the tombstone of a deleted event.
    const KeySet uploaded{key1, key2, key3, "old"};
    const IDs first = bookAnswer(uploaded, {"old"});
    // Same sets as the first answer, one call later and with no ID moved, so in the cases that use
    // it the events alone can change the result.
    const IDs unchanged = bookAnswer(uploaded, {"old"}, 2, KeySet{});
    struct Case {
        const char* name;
        std::function<void(std::vector<CalendarSourceEvents::Shared>&)> changeEvents;
        IDs second;
    };
    const auto none = [](auto&) {};
    // At first all three live keys are carried and nothing needs a lookup. Removing E3 makes key3
    // missing, and turning key2 into a tombstone asks for "s2". In the last case the book jumps
    // from call 1 to call 3: its empty changed set speaks only for the step from call 2, so a
    // coverage that trusted it would overlook that key3 has left and "s3" is wanted.
    const std::vector<Case> cases{
        {"an event added", [&](auto& events) { events.push_back(added); }, unchanged},
        {"an event removed", [](auto& events) { events.pop_back(); }, unchanged},
        {"an event read anew under another start", [&](auto& events) { events[1] = event("E2", 2500); },
         unchanged},
        {"a live shadow turned tombstone", none, bookAnswer(uploaded, {"old", key2}, 2, KeySet{key2})},
        {"a tombstone turned live", none, bookAnswer(uploaded, {}, 2, KeySet{"old"})},
        {"an uploaded ID added", none,
         bookAnswer({key1, key2, key3, "old", "new"}, {"old"}, 2, KeySet{"new"})},
        {"the book made whole", none, bookAnswer({key1, key2}, {"old"}, 2)},
        {"a call of the book not seen", none, bookAnswer({key1, key2}, {}, 3, KeySet{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarSourceEvents before;
        for (const auto& shared : firstEvents)
            before.push_back(shared);
        UploadedKeyCoverage kept;
        // Lives as long as the kept coverage, so that its second step describes the change from
        // the first batch.
        EventBatchChanges steps;
        kept.update(before, steps.step(before), first);
        // Both questions are asked before the second update, so the kept coverage has already
        // given answers that it must not repeat afterwards.
        const bool missingBefore = kept.anyKeyMissing({}, first);
        const auto wantedBefore = kept.stableKeysToLookUp({}, stable, first);

        // Copies the pointers and not the events, so events a case leaves alone are the same
        // objects in both batches.
        auto changed = firstEvents;
        c.changeEvents(changed);
        CalendarSourceEvents after;
        for (const auto& shared : changed)
            after.push_back(shared);
        kept.update(after, steps.step(after), c.second);
        UploadedKeyCoverage fresh;
        fresh.update(after, EventBatchChanges().step(after), c.second);
        const bool missing = fresh.anyKeyMissing({}, c.second);
        const auto wanted = fresh.stableKeysToLookUp({}, stable, c.second);
        // Guards the case itself: if the right answers were the same before and after, a coverage
        // that ignored the change would pass as well.
        EXPECT_TRUE(missing != missingBefore || wanted != wantedBefore) << "the case changes no answer";
        EXPECT_EQ(kept.anyKeyMissing({}, c.second), missing);
        EXPECT_EQ(kept.stableKeysToLookUp({}, stable, c.second), wanted);
    }
}

} // namespace
} // namespace tandri
