/*
 * Exercises the resolution of pairing conflicts and the confirmed replacement of a partner against
 * the simulated cloud, the local store and the settings. A call returns at once with whether it
 * was taken up; the cloud work runs on workers and its outcome comes back through the main actor,
 * which the tests drive by hand. So each test settles or advances the actor before it reads the
 * outcome. Injected faults show what stays untouched when a step fails and that the same call then
 * succeeds.
 */
#include "Tandri/App/PairingConflictResolution.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/MainActor.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "tests/Tandri/App/SettledWorkers.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using Conflict = TwoPersonPairingConflict;

// Alice paired with Bob, with Carol's share accepted as well; Bob left an
// invitation in Alice's zone and an event in her store.
struct PairingConflictResolutionTest : ::testing::Test, test_support::PairedSyncRig {
    PairingConflictResolutionTest() {
        // In manual mode queued work waits until a test runs the actor, so the state between start
        // and end of a resolution can be checked.
        platform::MainActor::shared().setManualMode(true);
        // The note and the prompted mark belong to the pairing with Bob. The tests read them to
        // see whether a resolution reset or kept that pairing.
        settings.setPartnerNoteName("Bobby");
        settings.setHasPromptedPartnerNoteForCurrentPairing(true);
        auto& database = service->container().privateCloudDatabase();
        database.modifyRecords(
            {cloudkit::Record(eventInvitationRecordType, {"invitation-bob", service->zoneID()})}, {},
            cloudkit::SavePolicy::allKeys, false);
        context().insert(bobMirror("k1"));
        context().save();
    }
    // The pending share and the main actor are shared beyond the fixture and must be put back for
    // the next test. Outstanding work is settled while the workers still run and the actor is
    // still in manual mode.
    ~PairingConflictResolutionTest() override {
        pendingReplacementShare().clear();
        settle();
        workers.stop();
        platform::MainActor::shared().setManualMode(false);
    }

    void settle() { test_support::settle(workers, platform::MainActor::shared()); }
    // Moves the actor's time on, so that a resolution waiting for the sync gate gets to try again,
    // and then lets the resulting work finish.
    void advance(double seconds) {
        platform::MainActor::shared().advance(seconds);
        settle();
    }

    bool bobInvitationInAliceZone() {
        const auto found = service->container().privateCloudDatabase().fetchRecords(
            {cloudkit::RecordID{"invitation-bob", service->zoneID()}});
        // The look-up answers per record with either the record or something else in its place, so
        // being found is not enough: the entry must hold a record.
        const auto record = found.records.find(cloudkit::RecordID{"invitation-bob", service->zoneID()});
        return record && std::holds_alternative<cloudkit::Record>(*record);
    }
    // The fault strikes one call, so a repeated attempt gets through without further preparation.
    void failNext(cloudkit::CloudOperation operation) {
        cloud.faults().inject({operation, cloudkit::FaultKind::fail, 1,
                               cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure)});
    }

    cloudtest::SharingPartner carol{cloud, "_carol"};
    AppServices services{calendarAccess, [this] { return service; }, clock};
    SyncGate gate;
    platform::NotificationCenter center;
    // Per following sync, whether a replacement asked for it.
    std::vector<bool> followingSyncs;
    CloudCallWorkers workers{platform::MainActor::shared()};
    PairingConflictResolution resolution{
        services, settings,  context(),
        gate,     *defaults, center,
        workers,  clock,     [this](bool acceptedNewShare) { followingSyncs.push_back(acceptedNewShare); }};
};

TEST_F(PairingConflictResolutionTest,
       KeepingANewPersonPurgesTheFormerPartnerAlsoWhenRetriedAfterAFailedPurge) {
    carol.shareWith(service->container());
    const Conflict conflict{Conflict::MultipleIncomingShares{{"_bob", "_carol"}}};
    settings.setPairingConflict(conflict);

    // Reading the zone's changes is part of purging the former partner. When it fails, partner,
    // conflict and invitation must all stay, or the retry would no longer know whom to purge.
    failNext(cloudkit::CloudOperation::fetchZoneChanges);
    ASSERT_TRUE(resolution.resolveConflict("_carol", conflict));
    settle();
    EXPECT_TRUE(settings.lastSyncError().get().has_value());
    EXPECT_EQ(settings.partnerShareOwnerID().get(), "_bob");
    EXPECT_EQ(settings.pairingConflict().get(), conflict);
    EXPECT_TRUE(bobInvitationInAliceZone());
    EXPECT_TRUE(followingSyncs.empty());

    // The fault is spent, so the same call with the same conflict now goes through to the end.
    ASSERT_TRUE(resolution.resolveConflict("_carol", conflict));
    settle();
    EXPECT_EQ(settings.partnerShareOwnerID().get(), "_carol");
    EXPECT_FALSE(settings.pairingConflict().get().has_value());
    EXPECT_FALSE(bobInvitationInAliceZone());
    EXPECT_TRUE(stored<EventMirror>().empty());
    EXPECT_EQ(settings.partnerNoteName().get(), "");
    EXPECT_FALSE(settings.hasPromptedPartnerNoteForCurrentPairing().get());
    // The time of clearing is kept in whole seconds: 1000.0 equals its floor, 1000.5 would not.
    const double cleared = settings.pairingClearedAt().get()->unixSeconds();
    EXPECT_EQ(cleared, std::floor(cleared));
    // The failed attempt asked for no sync, so there is one entry, and it is false because no
    // replacement was confirmed.
    EXPECT_EQ(followingSyncs, std::vector<bool>{false});
}

TEST_F(PairingConflictResolutionTest, KeepingSomeoneWhoOnlyJoinedTheOwnShareLeavesEveryAcceptedZone) {
    // Carol stands in the outgoing list alone, so there is no accepted zone of hers to keep. Bob's
    // is left, the count drops to zero and no partner owner remains.
    const Conflict conflict{Conflict::OutgoingIncomingMismatch{{"_carol"}, {"_bob"}}};
    settings.setPairingConflict(conflict);
    ASSERT_TRUE(resolution.resolveConflict("_carol", conflict));
    settle();
    EXPECT_EQ(settings.lastSyncError().get(), std::nullopt);
    EXPECT_EQ(settings.partnerShareOwnerID().get(), std::nullopt);
    EXPECT_EQ(existingICloudDataSnapshot(*service).acceptedSharedZoneCount, 0);
    EXPECT_TRUE(stored<EventMirror>().empty());
    EXPECT_FALSE(bobInvitationInAliceZone());
    EXPECT_EQ(followingSyncs, std::vector<bool>{false});
}

TEST_F(PairingConflictResolutionTest, WaitsForARunningSyncAndRunsOneResolutionAtATime) {
    const Conflict conflict{Conflict::MultipleOutgoingParticipants{{"_bob", "_carol"}}};
    settings.setPairingConflict(conflict);
    // Holding the gate plays the part of a running sync. The resolution is taken up but may not
    // touch the conflict until the gate is free.
    auto runningSync = gate.tryAcquire();

    ASSERT_TRUE(resolution.resolveConflict("_bob", conflict));
    EXPECT_TRUE(resolution.isRunning().get());
    // Refused because one is already under way, even though it is still waiting and this one names
    // another person.
    EXPECT_FALSE(resolution.resolveConflict("_carol", conflict));
    advance(1);
    EXPECT_EQ(settings.pairingConflict().get(), conflict);

    // Once the gate is released, the waiting resolution gets it at its next try, after the actor's
    // time moves on.
    runningSync.reset();
    advance(1);
    EXPECT_FALSE(resolution.isRunning().get());
    EXPECT_FALSE(settings.pairingConflict().get().has_value());
    EXPECT_EQ(settings.partnerShareOwnerID().get(), "_bob");
    // Keeping the present partner purges nothing, so the note and Bob's invitation survive.
    EXPECT_EQ(settings.partnerNoteName().get(), "Bobby");
    EXPECT_TRUE(bobInvitationInAliceZone());
    EXPECT_EQ(followingSyncs, std::vector<bool>{false});
}

TEST_F(PairingConflictResolutionTest, ASlowAcceptanceLeavesTheMainActorFreeAndRefusesASecondResolution) {
    const PendingReplacementShare held{*service->container().fetchShareMetadata(carol.url), "_carol"};
    pendingReplacementShare().hold(held);
    // The acceptance is held back in the cloud until it is released, which keeps the resolution in
    // the middle of its work.
    cloud.faults().inject({cloudkit::CloudOperation::acceptShares, cloudkit::FaultKind::completeLate});

    ASSERT_TRUE(resolution.confirmReplacement());
    // Waits until the acceptance has reached the cloud. That the actor can then run until idle
    // shows that the held call does not block it.
    cloud.faults().waitForHeldCalls(1);
    platform::MainActor::shared().runUntilIdle();
    EXPECT_TRUE(resolution.isRunning().get());
    EXPECT_TRUE(gate.isHeld());
    EXPECT_FALSE(resolution.confirmReplacement());
    EXPECT_EQ(settings.partnerShareOwnerID().get(), "_bob");

    cloud.faults().releaseLateCompletion();
    settle();
    EXPECT_FALSE(resolution.isRunning().get());
    EXPECT_FALSE(gate.isHeld());
    // Bob is cleared once the acceptance is through, but Carol is not yet written as partner. The
    // following sync is told true, for a replacement.
    EXPECT_FALSE(settings.partnerShareOwnerID().get().has_value());
    EXPECT_EQ(followingSyncs, std::vector<bool>{true});
}

TEST_F(PairingConflictResolutionTest, AFailedReplacementAcceptanceLeavesThePairingAndTheDeferredShare) {
    const PendingReplacementShare held{*service->container().fetchShareMetadata(carol.url), "_carol"};
    pendingReplacementShare().hold(held);

    // The acceptance comes before any cleaning up, so its failure leaves Bob's pairing, event and
    // invitation whole.
    failNext(cloudkit::CloudOperation::acceptShares);
    ASSERT_TRUE(resolution.confirmReplacement());
    settle();
    EXPECT_TRUE(settings.lastSyncError().get().has_value());
    EXPECT_EQ(settings.partnerShareOwnerID().get(), "_bob");
    EXPECT_EQ(stored<EventMirror>().size(), 1u);
    EXPECT_TRUE(bobInvitationInAliceZone());
    // The share stays held after a failure, so the replacement can be confirmed again without
    // opening the link anew.
    EXPECT_TRUE(pendingReplacementShare().peek().has_value());
    EXPECT_TRUE(followingSyncs.empty());

    ASSERT_TRUE(resolution.confirmReplacement());
    settle();
    EXPECT_FALSE(pendingReplacementShare().peek().has_value());
    EXPECT_FALSE(settings.partnerShareOwnerID().get().has_value());
    EXPECT_TRUE(stored<EventMirror>().empty());
    EXPECT_FALSE(bobInvitationInAliceZone());
    // Carol's ID waits in the defaults as the accepted partner while the settings name no partner.
    EXPECT_EQ(readPendingAcceptedPartnerOwnerID(*defaults), "_carol");
    EXPECT_EQ(followingSyncs, std::vector<bool>{true});
}

} // namespace
} // namespace tandri
