#include "Tandri/Sync/SyncKeyOperations.h"

#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::sourceEvent;

TEST(SyncKeyOperationsTest, StableKeysToLookUpTestTheInheritedKeyButLookUpTheOwnOne) {
    const auto moved = sourceEvent("E1", 1000);
    const auto fresh = sourceEvent("E2", 2000);
    const auto known = sourceEvent("E3", 3000);
    const std::string movedKey = EventMirrorKeyPolicy::occurrenceKey(moved);
    const std::string freshKey = EventMirrorKeyPolicy::occurrenceKey(fresh);
    const std::string knownKey = EventMirrorKeyPolicy::occurrenceKey(known);
    const OccurrenceKeyMap inherited{{movedKey, "old-key"}};
    const OccurrenceKeyMap stable{{movedKey, "s1:moved"}, {"old-key", "s1:old"}, {knownKey, "s1:known"}};
    EXPECT_EQ(SyncKeyOperations::stableKeysToLookUp({moved, fresh, known}, {"old-key"}, inherited, stable),
              std::vector<std::string>{"s1:known"})
        << "the moved event's inherited key is known; the fresh one has no stable key";
    EXPECT_EQ(SyncKeyOperations::stableKeysToLookUp({moved, fresh, known}, {knownKey}, inherited, stable),
              std::vector<std::string>{"s1:moved"});
    EXPECT_EQ(SyncKeyOperations::occurrenceKeysInheriting({moved, fresh}, inherited),
              (std::vector<std::string>{"old-key", freshKey}));
}

} // namespace
} // namespace tandri
