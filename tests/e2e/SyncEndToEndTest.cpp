#include "tests/e2e/SyncDeviceCore.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

class SyncEndToEnd : public ::testing::TestWithParam<SharedCloudKind> {
protected:
    SyncScene scene{GetParam()};
    std::unique_ptr<SyncDeviceCore> alice = scene.device({"_alice", "alice-phone"});
    std::unique_ptr<SyncDeviceCore> bob = scene.device({"_bob", "bob-phone"});
};

TEST_P(SyncEndToEnd, PairingThroughEachOthersLinks) {
    pairMutually(*alice, *bob);
    for (auto [device, partner] : {std::pair{alice.get(), "_bob"}, std::pair{bob.get(), "_alice"}}) {
        const auto& settings = device->settings;
        EXPECT_EQ(device->pairingStatus(), PairingStatus::paired) << device->identity.user;
        EXPECT_EQ(settings.partnerShareOwnerID().get(), partner) << device->identity.user;
        EXPECT_EQ(settings.outgoingShareParticipantIDs().get(), std::vector<std::string>{partner});
        EXPECT_FALSE(settings.pairingConflict().get().has_value()) << device->identity.user;
        EXPECT_TRUE(settings.pairingDate().get().has_value()) << device->identity.user;
        EXPECT_EQ(settings.syncPhase().get(), SyncPhase::idle) << device->identity.user;
        EXPECT_EQ(settings.lastSyncError().get(), std::nullopt) << device->identity.user;
    }
    // A run once paired ends finished on both sides.
    EXPECT_EQ(alice->sync().back(), "finished");
    EXPECT_EQ(bob->sync().back(), "finished");
}

INSTANTIATE_TEST_SUITE_P(Clouds, SyncEndToEnd,
                         ::testing::Values(SharedCloudKind::inMemory, SharedCloudKind::sqliteFile),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace tandri::test_support
