/*
 * Tests the choice a fresh device makes about data already in iCloud: keep it and sync, delete it
 * and start fresh, or first find out whether to ask at all. The decision shares a gate with
 * running syncs, makes its cloud calls on workers, and records the answer in the settings. The
 * fixture puts the main actor in manual mode and moves its time by hand, so waits for the gate
 * take no real time. Completions write to the fixture's fields, which the tests read after
 * settling both the workers and the actor.
 */
#include "Tandri/App/ExistingICloudDataDecision.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/MainActor.h"
#include "Tandri/Model/MemberProfile.h"
#include "tests/Tandri/App/JoinedPrewarm.h"
#include "tests/Tandri/App/SettledWorkers.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/SampleMirrors.h"
#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;

// A fresh phone of Alice's whose first sync waits on the answer, with an
// event and a profile left in the store; every sync goes through the gate.
struct ExistingICloudDataDecisionTest : ::testing::Test, test_support::SyncRig {
    ExistingICloudDataDecisionTest() {
        // The actor is shared by the whole process, so the destructor has to switch manual mode
        // off again for the tests that follow.
        platform::MainActor::shared().setManualMode(true);
        context().insert(cloudtest::mirror("k1", "Climbing"));
        context().insert(std::make_shared<MemberProfile>(MemberProfile{.id = "_alice"}));
        context().save();
        // Notes whether the gate was held at the latest phase change, which lets a test tell if
        // the local state was reset under the gate.
        subscriptions.push_back(
            settings.syncPhase().observe([this](SyncPhase) { gateHeldAtPhaseChange = gate.isHeld(); }));
    }
    ~ExistingICloudDataDecisionTest() override {
        // Work still queued refers to this fixture, so it is finished and the workers are stopped
        // before any member goes away.
        settle();
        workers.stop();
        platform::MainActor::shared().setManualMode(false);
    }

    void settle() { test_support::settle(workers, platform::MainActor::shared()); }
    // Moving the time may release a waiting step that starts a cloud call, so the workers and the
    // actor are settled afterwards.
    void advance(double seconds) {
        platform::MainActor::shared().advance(seconds);
        settle();
    }

    // Rethrows the stored error to get at its message. A success leaves errorText as it was, so a
    // test that expects none must start with it empty.
    ExistingICloudDataDecision::Completion recordOutcome() {
        return [this](std::exception_ptr error) {
            finished = true;
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const std::exception& thrown) {
                errorText = thrown.what();
            }
        };
    }

    AppServices services{calendarAccess, [this] { return service; }, clock};
    SyncGate gate;
    bool syncAllowed = true;
    test_support::JoinedPrewarm<PreparedCloudShare> prewarm;
    CloudCallWorkers workers{platform::MainActor::shared()};
    // The callback plays the app's sync. It takes the gate itself and holds it until it returns,
    // so the decision must not be holding the gate when it calls. False means that no sync ran,
    // either because the gate was taken or because syncing is switched off.
    ExistingICloudDataDecision decision{
        services, settings, context(), gate, prewarm, workers, calendar, [this] {
            auto hold = gate.tryAcquire();
            if (!hold || !syncAllowed)
                return false;
            sync();
            return true;
        }};
    bool finished = false;
    std::optional<std::string> errorText;
    std::optional<bool> gateHeldAtPhaseChange;
};

TEST_F(ExistingICloudDataDecisionTest, KeepWaitsForARunningSyncThenSyncs) {
    auto runningSync = gate.tryAcquire();
    decision.keep(recordOutcome());
    // Five seconds pass with the gate taken and the answer is still open, so waiting is not
    // counted as a failure.
    advance(5);
    EXPECT_FALSE(finished);

    runningSync.reset();
    // The decision notices the free gate within one second of its release.
    advance(1);
    ASSERT_TRUE(finished);
    EXPECT_EQ(errorText, std::nullopt);
    EXPECT_TRUE(settings.hasResolvedExistingICloudDataPrompt().get());
    EXPECT_TRUE(settings.lastSyncAt().get().has_value());
}

TEST_F(ExistingICloudDataDecisionTest, KeepWithoutASyncFailsInTheAppLanguageAndLeavesTheQuestionOpen) {
    const struct {
        AppLanguage language;
        const char* expected;
    } cases[] = {
        {AppLanguage::english, "CloudKit sync is disabled in the Personal Team debug build."},
        {AppLanguage::chinese, "Personal Team 调试构建中已禁用 CloudKit 同步。"},
    };
    // The gate is free here, so the refusal comes from the sync callback alone, and settling
    // without moving the time is enough.
    syncAllowed = false;
    for (const auto& c : cases) {
        settings.setAppLanguage(c.language);
        finished = false;
        decision.keep(recordOutcome());
        settle();
        ASSERT_TRUE(finished);
        EXPECT_EQ(errorText, c.expected);
        // The unanswered prompt also means that the second language starts from the same state as
        // the first.
        EXPECT_FALSE(settings.hasResolvedExistingICloudDataPrompt().get());
    }
}

TEST_F(ExistingICloudDataDecisionTest, StartingFreshWaitsForTheGateAndHoldsItWhileItForgets) {
    // The phase must differ from idle, so that the reset to idle is a real change for the observer
    // to see. It is set before the gate is taken, so the true expected below can't come from this
    // change.
    settings.setSyncPhase(SyncPhase::failed);
    settings.setLastSyncError("old");
    auto runningSync = gate.tryAcquire();
    decision.deleteAndStartFresh(recordOutcome());
    advance(5);
    EXPECT_FALSE(finished);
    // The event is still stored: nothing is forgotten while another sync may be using it.
    EXPECT_EQ(stored<EventMirror>().size(), 1u);

    runningSync.reset();
    advance(1);
    ASSERT_TRUE(finished);
    EXPECT_EQ(errorText, std::nullopt);
    EXPECT_EQ(gateHeldAtPhaseChange, true);
    EXPECT_EQ(settings.syncPhase().get(), SyncPhase::idle);
    EXPECT_EQ(settings.lastSyncError().get(), std::nullopt);
    EXPECT_TRUE(stored<EventMirror>().empty());
    // Starting fresh removes the events but keeps the member's profile.
    EXPECT_EQ(stored<MemberProfile>().size(), 1u);
    EXPECT_TRUE(settings.hasResolvedExistingICloudDataPrompt().get());
}

TEST_F(ExistingICloudDataDecisionTest, AFailedCloudDeletionTouchesNothingHere) {
    // Gives the cloud a zone to delete. It has to come before the fault, because creating a zone
    // is the same operation as deleting one and would use up the single failure.
    service->container().privateCloudDatabase().modifyRecordZones({cloudkit::RecordZone{service->zoneID()}},
                                                                  {});
    cloud.faults().inject({cloudkit::CloudOperation::modifyRecordZones, cloudkit::FaultKind::fail, 1,
                           cloudtest::cloudError(cloudkit::CloudErrorCode::permissionFailure)});
    settings.setLastSyncError("old");
    decision.deleteAndStartFresh(recordOutcome());
    settle();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(errorText.has_value());
    // The old error and the stored event are both intact, so the local reset comes after the cloud
    // deletion has succeeded.
    EXPECT_EQ(settings.lastSyncError().get(), "old");
    EXPECT_EQ(stored<EventMirror>().size(), 1u);
    EXPECT_FALSE(settings.hasResolvedExistingICloudDataPrompt().get());
}

TEST_F(ExistingICloudDataDecisionTest, EvaluationLeavesTheMainActorFreeWhileTheCloudIsSlow) {
    settings.setHasCompletedInitialProfilePrompt(true);
    auto& database = service->container().privateCloudDatabase();
    database.modifyRecordZones({cloudkit::RecordZone{service->zoneID()}}, {});
    // The root record in the zone is what makes the evaluation find data in iCloud.
    database.modifyRecords({cloudkit::Record("CoupleSpace", {"couple-space-root", service->zoneID()})}, {},
                           cloudkit::SavePolicy::allKeys, false);
    // The zone fetch is carried out, but its completion is held back until the test releases it,
    // which stands for a slow cloud.
    cloud.faults().inject({cloudkit::CloudOperation::fetchAllRecordZones, cloudkit::FaultKind::completeLate});
    bool sheetShown = false;
    int evaluations = 0;
    decision.evaluate(
        false, [&] { sheetShown = true; }, [&] { ++evaluations; });
    // Waits until the worker's call is really held; otherwise the check below could pass before
    // the call had started.
    cloud.faults().waitForHeldCalls(1);
    platform::MainActor::shared().runUntilIdle();
    EXPECT_EQ(evaluations, 0);
    // A run of the start-up sequence meanwhile leaves it to the one under way.
    decision.evaluate(
        false, [&] { sheetShown = true; }, [&] { ++evaluations; });
    // The second evaluation calls its completion at once, without a cloud call, so the start-up
    // sequence isn't blocked. The first is still waiting.
    EXPECT_EQ(evaluations, 1);

    cloud.faults().releaseLateCompletion();
    settle();
    EXPECT_EQ(evaluations, 2);
    EXPECT_TRUE(sheetShown);
    EXPECT_FALSE(settings.hasResolvedExistingICloudDataPrompt().get());
}

TEST_F(ExistingICloudDataDecisionTest, EvaluationAsksOnlyAFreshDeviceWithDataInICloud) {
    const struct {
        const char* name;
        bool profileAnswered;
        bool syncedBefore;
        bool dataInICloud;
        bool expectSheet;
        bool expectResolved;
    } cases[] = {
        {"nothing in iCloud", true, false, false, false, true},
        {"data, no other own device", true, false, true, true, false},
        {"profile prompt first", false, false, true, false, false},
        {"synced before", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own device and simulated cloud, so settings and records don't carry
        // over. The workers are the fixture's, so the row must settle before these locals go out
        // of scope.
        test_support::SyncRig device;
        AppServices deviceServices{device.calendarAccess, [&] { return device.service; }, device.clock};
        SyncGate deviceGate;
        test_support::JoinedPrewarm<PreparedCloudShare> devicePrewarm;
        ExistingICloudDataDecision deviceDecision{deviceServices,  device.settings,     device.context(),
                                                  deviceGate,      devicePrewarm,       workers,
                                                  device.calendar, [] { return false; }};
        device.settings.setHasCompletedInitialProfilePrompt(c.profileAnswered);
        if (c.syncedBefore)
            device.settings.setLastSyncAt(device.clock->now());
        if (c.dataInICloud) {
            auto& database = device.service->container().privateCloudDatabase();
            database.modifyRecordZones({cloudkit::RecordZone{device.service->zoneID()}}, {});
            database.modifyRecords(
                {cloudkit::Record("CoupleSpace", {"couple-space-root", device.service->zoneID()})}, {},
                cloudkit::SavePolicy::allKeys, false);
        }
        bool sheetShown = false;
        bool evaluated = false;
        deviceDecision.evaluate(
            false, [&] { sheetShown = true; }, [&] { evaluated = true; });
        settle();
        // The completion runs in each row, sheet or no sheet, so whatever follows the evaluation
        // can rely on it.
        EXPECT_TRUE(evaluated);
        EXPECT_EQ(sheetShown, c.expectSheet);
        EXPECT_EQ(device.settings.hasResolvedExistingICloudDataPrompt().get(), c.expectResolved);
    }
}

} // namespace
} // namespace tandri
