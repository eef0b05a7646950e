#pragma once

#include "tests/e2e/SyncDeviceCore.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandri::test_support {

// Alice's and Bob's phones on one cloud, and steps several scenarios share.
// One fixture for every file of the suite, as gtest requires of a
// parameterised suite; the suite is instantiated once, in SyncEndToEndTest.cpp.
class SyncEndToEnd : public ::testing::TestWithParam<SharedCloudKind> {
protected:
    SyncScene scene{GetParam()};
    std::unique_ptr<SyncDeviceCore> alice = scene.device({"_alice", "alice-phone"});
    std::unique_ptr<SyncDeviceCore> bob = scene.device({"_bob", "bob-phone"});

    void syncBoth() {
        EXPECT_EQ(alice->sync().back(), "finished");
        EXPECT_EQ(bob->sync().back(), "finished");
    }
    // Paired, each partner with an event the other holds, and each commented on both.
    void commentOnBothEvents() {
        pairMutually(*alice, *bob);
        alice->addEvent("Dinner", dinnerStart);
        bob->addEvent("Climbing", climbingStart);
        syncBoth();
        syncBoth();
        for (auto [device, partner] : {std::pair{alice.get(), "_bob"}, std::pair{bob.get(), "_alice"}}) {
            device->comment(*device->mirrorsOf(device->identity.user).at(0),
                            device->identity.user + " on own");
            device->comment(*device->mirrorsOf(partner).at(0), device->identity.user + " on partner's");
        }
        syncBoth();
        syncBoth();
    }

    const platform::Date dinnerStart = eventkit_test::utc(2025, 3, 3, 17);
    const platform::Date climbingStart = eventkit_test::utc(2025, 3, 4, 18);
};

} // namespace tandri::test_support
