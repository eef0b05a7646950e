#include "tests/e2e/SyncEndToEndSuite.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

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

// Bob's copies of Alice's events, title and start each.
std::vector<std::pair<std::string, platform::Date>>
liveCopies(const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
    std::vector<std::pair<std::string, platform::Date>> copies;
    for (const auto& mirror : mirrors)
        if (!mirror->deletedAt)
            copies.emplace_back(mirror->title, mirror->startDate);
    return copies;
}

TEST_P(SyncEndToEnd, AnEventsLifeReachesThePartner) {
    pairMutually(*alice, *bob);
    const auto start = eventkit_test::utc(2025, 3, 3, 17);
    auto event = alice->addEvent("Dinner", start);
    const auto roundTrip = [&] {
        EXPECT_EQ(alice->sync().back(), "finished");
        EXPECT_EQ(bob->sync().back(), "finished");
    };

    roundTrip();
    ASSERT_EQ(bob->mirrorsOf("_alice").size(), 1u);
    const std::string key = bob->mirrorsOf("_alice").front()->mirrorKey;
    EXPECT_EQ(key, alice->keyOf(event));
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")), (std::vector{std::pair{std::string("Dinner"), start}}));

    event.title = "Dinner at Rosa's";
    event = alice->saveEvent(event);
    roundTrip();
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")),
              (std::vector{std::pair{std::string("Dinner at Rosa's"), start}}));

    // Moved a day on: the same copy, under the key it had.
    const auto later = start.addingSeconds(86400);
    event.startDate = later;
    event.endDate = later.addingSeconds(3600);
    event = alice->saveEvent(event);
    roundTrip();
    ASSERT_EQ(bob->mirrorsOf("_alice").size(), 1u);
    EXPECT_EQ(bob->mirrorsOf("_alice").front()->mirrorKey, key);
    EXPECT_EQ(liveCopies(bob->mirrorsOf("_alice")),
              (std::vector{std::pair{std::string("Dinner at Rosa's"), later}}));

    alice->removeEvent(event);
    roundTrip();
    EXPECT_TRUE(liveCopies(bob->mirrorsOf("_alice")).empty());
    const auto ownTombstones = [&] {
        auto mirrors = alice->mirrorsOf("_alice");
        std::erase_if(mirrors, [](const auto& mirror) { return !mirror->deletedAt; });
        return mirrors.size();
    };
    EXPECT_EQ(ownTombstones(), 1u);

    // Kept for 30 days, then purged from the store and the cloud.
    scene.clock->advance(29 * 86400.0);
    roundTrip();
    EXPECT_EQ(ownTombstones(), 1u);
    scene.clock->advance(86400.0);
    roundTrip();
    EXPECT_EQ(ownTombstones(), 0u);
    EXPECT_TRUE(alice->mirrorsOf("_alice").empty());
    EXPECT_TRUE(bob->mirrorsOf("_alice").empty());
}

INSTANTIATE_TEST_SUITE_P(Clouds, SyncEndToEnd,
                         ::testing::Values(SharedCloudKind::inMemory, SharedCloudKind::sqliteFile),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace tandri::test_support
