/*
 * Exercises the deletion of a member's iCloud data from the settings tab: what it clears, what a
 * failing cloud step leaves behind, and how it gets along with syncs, unpairing and share
 * preparations. deleteICloudData sets a flag at once and queues its cloud work in calls; running
 * the queue ends the run, clears the flag and puts the result in errorMessage, which carries the
 * success text too. The gate keeps the deletion and a sync apart, and local data goes only after
 * the cloud steps have succeeded.
 */
#include "Tandri/Views/Settings/DataRecoveryDeletion.h"

#include "Tandri/Model/MemberProfile.h"
#include "tests/Tandri/Views/Settings/SettingsTabActionRig.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace tandri::test_support {
namespace {

using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

// Alice's tab deleting her data, paired with Bob, with a profile, a sync
// behind her and an old error line.
class DataRecoveryDeletionTest : public SettingsTabActionRig {
protected:
    // Gives every sync setting a value that differs from its cleared state, so a deletion that
    // forgets one of them is noticed. The profile is there to survive.
    DataRecoveryDeletionTest() {
        context().insert(std::make_shared<MemberProfile>(MemberProfile{.id = "_alice"}));
        context().save();
        settings.setLastSyncAt(actor.clock()->now());
        settings.setLastSyncError("old");
        settings.setSyncPhase(SyncPhase::failed);
        // Known to exist, so that the deletion's first zone change is the zone's deletion.
        service->ensureZone();
    }
    bool aliceHasHerZone() { return aliceKeepsHerZone(); }
};

TEST_F(DataRecoveryDeletionTest, ForgetsEverythingButTheProfilesAndSaysSoInThePageLanguage) {
    const struct {
        AppLanguage language;
        std::string message;
    } cases[] = {{AppLanguage::english, "iCloud data deleted."},
                 {AppLanguage::chinese, "iCloud 数据已删除。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        settings.setAppLanguage(c.language);
        // Pairing and cloud data are not set up again between passes. The second pass therefore
        // deletes from an already emptied account and must still end in success, in Chinese.
        state.cloudKitDiagnosticMessage.set("diagnostic");
        deleteICloudData();
        // Set before any cloud work has run, so the tab can show progress and refuse a second run.
        EXPECT_TRUE(state.isDeletingICloudData.get());
        calls.runAll(actor);
        EXPECT_EQ(state.errorMessage.get(), c.message);
        EXPECT_FALSE(state.isDeletingICloudData.get());
        EXPECT_FALSE(isPaired());
        EXPECT_EQ(settings.lastSyncAt().get(), std::nullopt);
        EXPECT_EQ(settings.lastSyncError().get(), std::nullopt);
        EXPECT_EQ(settings.syncPhase().get(), SyncPhase::idle);
        EXPECT_EQ(state.cloudKitDiagnosticMessage.get(), std::nullopt);
        EXPECT_TRUE(storedOwners().empty());
        // Profiles are the one kind of record that stays, while storedOwners above has become
        // empty.
        EXPECT_EQ(stored<MemberProfile>().size(), 1u);
        EXPECT_FALSE(aliceShares());
        EXPECT_FALSE(aliceHasHerZone());
        EXPECT_FALSE(aliceSeesBobsZone());
        EXPECT_FALSE(gate.isHeld());
    }
}

// A cloud step of the deletion made to fail, with what Alice still has in the cloud at that point.
struct DeletionStepFault {
    std::string step;
    CloudOperation operation;
    bool shareKept;
    bool zoneKept;
};

class DataRecoveryDeletionFaultTest : public DataRecoveryDeletionTest,
                                      public ::testing::WithParamInterface<DeletionStepFault> {};

// Without the network the first step fails; nothing here is lost at any step.
TEST_P(DataRecoveryDeletionFaultTest, ShowsTheCloudFailureAndKeepsEverythingHere) {
    const auto& c = GetParam();
    runWithoutNetwork(c.operation, 1, [this] { deleteICloudData(); });
    EXPECT_EQ(state.errorMessage.get(), messageFor(CloudErrorCode::networkFailure));
    EXPECT_FALSE(state.isDeletingICloudData.get());
    EXPECT_FALSE(gate.isHeld());
    // Nothing local is cleared before the last cloud step succeeds, so the pairing, the old sync
    // error and the records of both members are still here for another try.
    EXPECT_TRUE(isPaired());
    EXPECT_EQ(settings.lastSyncError().get(), "old");
    EXPECT_EQ(storedOwners(), (std::vector<std::string>{"_alice", "_bob"}));
    EXPECT_EQ(aliceShares(), c.shareKept);
    EXPECT_EQ(aliceHasHerZone(), c.zoneKept);
    EXPECT_TRUE(aliceSeesBobsZone());
}

// The rows follow the order of the steps, so the flags show how far the deletion got. When
// deleting the zone fails, the share is already gone but the zone remains; when listing Bob's zone
// fails, both are gone.
INSTANTIATE_TEST_SUITE_P(
    EachCloudStep, DataRecoveryDeletionFaultTest,
    ::testing::Values(DeletionStepFault{"StopSharing", CloudOperation::modifyRecords, true, true},
                      DeletionStepFault{"DeleteOwnZone", CloudOperation::modifyRecordZones, false, true},
                      DeletionStepFault{"ListBobsZone", CloudOperation::fetchAllRecordZones, false, false}),
    [](const auto& info) { return info.param.step; });

TEST_F(DataRecoveryDeletionTest, ASecondRunWhileOneIsUnderWayChangesNothing) {
    deleteICloudData();
    // Finds the flag set by the first call and returns without queuing, which leaves one call in
    // the queue.
    deleteICloudData();
    EXPECT_EQ(calls.size(), 1u);
    calls.runAll(actor);
    EXPECT_EQ(state.errorMessage.get(), "iCloud data deleted.");
}

// Neither run fails for, nor idles, a sync under way; it waits and then holds the gate.
TEST_F(DataRecoveryDeletionTest, UnpairingAndDeletingWaitForARunningSyncAndHoldTheGateUntilTheyEnd) {
    const struct {
        const char* name;
        std::function<void()> run;
        // A reference, so the loop reads the live flag and not a copy from when the table was
        // made.
        const platform::ui::State<bool>& running;
        std::string outcome;
    } cases[] = {
        {"unpair", [this] { unpair(); }, state.isStoppingShare, "Unpaired."},
        {"delete", [this] { deleteICloudData(); }, state.isDeletingICloudData, "iCloud data deleted."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs Alice again, since the unpair case that runs first ends the pairing.
        settings.setHasStartedPairing(true);
        settings.setPartnerShareOwnerID("_bob");
        // Holds the gate as a running sync would.
        auto runningSync = gate.tryAcquire();
        c.run();
        actor.advance(5);
        // The run is marked as under way, yet nothing is queued and the pairing stands, however
        // far the clock moves while the gate is taken.
        EXPECT_EQ(calls.size(), 0u);
        EXPECT_TRUE(c.running.get());
        EXPECT_TRUE(isPaired());
        runningSync.reset();
        // With the gate free again, the waiting run takes it and queues its single call; the gate
        // then stays held until that call has finished.
        actor.advance(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(gate.isHeld());
        calls.runAll(actor);
        EXPECT_EQ(state.errorMessage.get(), c.outcome);
        EXPECT_FALSE(gate.isHeld());
    }
}

TEST_F(DataRecoveryDeletionTest, NoPairingStartsWhileUnpairingOrDeleting) {
    // Without a name a refusal could have another cause, so setting one leaves the flag as the
    // reason under test.
    settings.setCurrentDisplayName("Alice");
    for (const auto* flag : {&state.isStoppingShare, &state.isDeletingICloudData}) {
        flag->set(true);
        SettingsTabPairing::startPairing(state, environment.pairing, true);
        EXPECT_FALSE(state.isPreparingShare.get());
        EXPECT_EQ(calls.size(), 0u);
        flag->set(false);
    }
}

// The slot's preparation and the tab's both still run when the deletion's
// cloud call starts; neither may bring a share or the zone back after it.
TEST_F(DataRecoveryDeletionTest, PreparationsStillRunningAreCancelledAndWaitedForFirst) {
    settings.setCurrentDisplayName("Alice");
    SettingsTabPairing::startPairing(state, environment.pairing, true);
    ASSERT_TRUE(state.isPreparingShare.get());
    ASSERT_EQ(calls.size(), 1u);
    // Keeps the slot's preparation blocked until the deletion has started, so the overlap does not
    // depend on timing.
    std::promise<void> release;
    std::atomic<int> prewarmError{0};
    prewarmSlot.start("_alice", actor.clock()->now(),
                      [&, held = release.get_future().share()](const platform::CancellationToken& token) {
                          held.wait();
                          try {
                              return prepareShare(*service, "_alice", token);
                          } catch (const platform::cloudkit::CloudError& error) {
                              // Notes the code for the check at the end, then rethrows so that the
                              // slot still sees the preparation fail. It is atomic because the
                              // preparation runs beside the test.
                              prewarmError = static_cast<int>(error.code());
                              throw;
                          }
                      });

    deleteICloudData();
    EXPECT_FALSE(state.isPreparingShare.get()) << "the tab's preparation is stale";
    EXPECT_FALSE(prewarmSlot.take());
    actor.runUntilIdle();
    ASSERT_EQ(calls.size(), 2u);
    auto tabPreparation = calls.take();
    // Runs on its own thread because the deletion waits for both preparations. On this thread it
    // would block before they could be released and run.
    std::thread deletion(calls.take());
    release.set_value();
    tabPreparation();
    deletion.join();
    actor.runUntilIdle();

    // The token was cancelled before the release, so the preparation ends with this code; a value
    // of 0 would mean that it ran through and may have made a share.
    EXPECT_EQ(prewarmError, static_cast<int>(CloudErrorCode::operationCancelled));
    EXPECT_EQ(state.errorMessage.get(), "iCloud data deleted.");
    EXPECT_FALSE(aliceShares());
    EXPECT_FALSE(aliceHasHerZone());
    EXPECT_EQ(state.preparedShare.get(), std::nullopt);
}

TEST_F(DataRecoveryDeletionTest, AfterADeletionThatEmptiedTheSlotAStartPreparesAFreshShare) {
    prewarmSlot.start("_alice", actor.clock()->now(), [this] { return prepareShare(*service, "_alice"); });
    deleteICloudData();
    // The slot is emptied as soon as the deletion is asked for, before its cloud call runs, so a
    // later start cannot pick up a share that is about to vanish.
    EXPECT_FALSE(prewarmSlot.take());
    calls.runAll(actor);
    settings.setCurrentDisplayName("Alice");
    SettingsTabPairing::startPairing(state, environment.pairing, true);
    calls.runAll(actor);
    // The new share may arrive in either state, so one of them is enough; the cloud is then asked
    // whether it really exists.
    ASSERT_TRUE(state.preparedShare.get() || state.inviteOnlyNoticeShare.get());
    EXPECT_TRUE(aliceShares()) << "the share was made anew in the cloud";
}

} // namespace
} // namespace tandri::test_support
