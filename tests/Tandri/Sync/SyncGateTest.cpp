/*
 * Takes one gate through acquiring, refusal, a moved hold and release, with the hold's lifetime
 * deciding when it opens.
 */
#include "Tandri/Sync/SyncGate.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace tandri {
namespace {

TEST(SyncGateTest, OneHoldAtATimeUntilItGoesAndAMovedHoldStillHolds) {
    SyncGate gate;
    std::optional<SyncGate::Hold> moved;
    {
        auto first = gate.tryAcquire();
        ASSERT_TRUE(first);
        EXPECT_TRUE(gate.isHeld());
        EXPECT_FALSE(gate.tryAcquire()) << "a second run while the first holds the gate";
        // first dies at the block's end; the move must leave it nothing to release, or the gate
        // would open early.
        moved.emplace(std::move(*first));
    }
    EXPECT_TRUE(gate.isHeld()) << "the moved-from hold let go of the gate";
    EXPECT_FALSE(gate.tryAcquire());
    moved.reset();
    EXPECT_FALSE(gate.isHeld());
    EXPECT_TRUE(gate.tryAcquire());
}

} // namespace
} // namespace tandri
