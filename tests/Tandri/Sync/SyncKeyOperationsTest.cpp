/*
 * Checks how sync matches events to keys when an event may carry an inherited key in place of its
 * own occurrence key. Both operations take a key set with exclusions and the inherited map; one
 * picks the stable keys still worth looking up, the other tells whether some key is carried by no
 * event.
 */
#include "Tandri/Sync/SyncKeyOperations.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using SyncKeyOperations::KeySet;
using SyncKeyOperations::KeysExcept;
using test_support::sourceEvent;

TEST(SyncKeyOperationsTest, StableKeysToLookUpTestTheInheritedKeyButLookUpTheOwnOne) {
    const auto moved = sourceEvent("E1", 1000);
    const auto fresh = sourceEvent("E2", 2000);
    const auto known = sourceEvent("E3", 3000);
    const std::string movedKey = EventMirrorKeyPolicy::occurrenceKey(moved);
    const std::string freshKey = EventMirrorKeyPolicy::occurrenceKey(fresh);
    const std::string knownKey = EventMirrorKeyPolicy::occurrenceKey(known);
    const OccurrenceKeyMap inherited{{movedKey, "old-key"}};
    // The old-key entry is there to catch a wrong lookup: if the stable key were found through the
    // inherited key, s1:old would turn up in a result.
    const OccurrenceKeyMap stable{{movedKey, "s1:moved"}, {"old-key", "s1:old"}, {knownKey, "s1:known"}};
    const KeySet none;
    const KeySet oldKey{"old-key"};
    EXPECT_EQ(SyncKeyOperations::stableKeysToLookUp({moved, fresh, known}, KeysExcept{oldKey, none},
                                                    inherited, stable),
              std::vector<std::string>{"s1:known"})
        << "the moved event's inherited key is known; the fresh one has no stable key";
    // Now old-key is unknown, so the moved event is looked up under its own key and gives
    // s1:moved, while the known event drops out.
    const KeySet knownKeys{knownKey};
    EXPECT_EQ(SyncKeyOperations::stableKeysToLookUp({moved, fresh, known}, KeysExcept{knownKeys, none},
                                                    inherited, stable),
              std::vector<std::string>{"s1:moved"});
    EXPECT_EQ(SyncKeyOperations::stableKeysToLookUp({moved, fresh, known}, KeysExcept{oldKey, oldKey},
                                                    inherited, stable),
              (std::vector<std::string>{"s1:moved", "s1:known"}))
        << "an excluded key is not known";
}

TEST(SyncKeyOperationsTest, AnyKeyMissingCountsEachKeyOnceThroughTheInheritedKeys) {
    const auto moved = sourceEvent("E1", 1000);
    const auto fresh = sourceEvent("E2", 2000);
    const std::string movedKey = EventMirrorKeyPolicy::occurrenceKey(moved);
    const std::string freshKey = EventMirrorKeyPolicy::occurrenceKey(fresh);
    // The moved event therefore carries old-key, and its own occurrence key counts as carried by
    // nobody.
    const OccurrenceKeyMap inherited{{movedKey, "old-key"}};
    struct Case {
        const char* name;
        KeySet keys;
        KeySet excluded;
        CalendarSourceEvents events;
        bool missing;
    };
    // Exclusions come off the key set first, then each key left needs an event. In the
    // repeated-event row two events face two keys, so a plain tally would match, yet gone has no
    // carrier. In the last row old-key is carried and freshKey is excluded, so the fresh event
    // must not make up for gone.
    const std::vector<Case> cases{
        {"every key carried, one inherited", {"old-key", freshKey}, {}, {moved, fresh}, false},
        {"the moved event's own key is not what it carries", {movedKey}, {}, {moved, fresh}, true},
        {"a key no event carries", {"old-key", freshKey, "gone"}, {}, {moved, fresh}, true},
        {"one key carried twice does not stand in for another", {freshKey, "gone"}, {}, {fresh, fresh}, true},
        {"no keys", {}, {}, {moved}, false},
        {"an excluded key no event carries", {"old-key", freshKey, "gone"}, {"gone"}, {moved, fresh}, false},
        {"an excluded key the event carries is not carried",
         {"old-key", freshKey},
         {freshKey},
         {moved, fresh},
         false},
        {"excluded keys outside the set", {"old-key"}, {"gone", freshKey}, {moved}, false},
        {"an excluded key hides none of the others", {"old-key", "gone"}, {freshKey}, {moved, fresh}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncKeyOperations::anyKeyMissing(KeysExcept{c.keys, c.excluded}, c.events, inherited),
                  c.missing)
            << c.name;
}

} // namespace
} // namespace tandri
