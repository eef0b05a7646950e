/*
 * Tests unpairing at three levels: the run itself on the shared rig, the button with its alert in
 * a headless view, and the whole settings tab. unpair() starts a run whose cloud part waits in
 * calls until calls.runAll(actor) carries it out, so a test can look at the state between the two.
 * The cloud is then checked from Alice's side: whether she still shares, still sees Bob's zone and
 * keeps her own. Fault tests make chosen cloud operations fail and compare the message and the
 * data left behind.
 */
#include "Tandri/Views/Settings/SettingsUnpairing.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"
#include "tests/Tandri/Views/Settings/SettingsTabActionRig.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tandri::test_support {
namespace {

using platform::cloudkit::CloudErrorCode;
using platform::cloudkit::CloudOperation;
using platform::cloudkit::Fault;
using platform::cloudkit::FaultKind;

using SettingsUnpairingTest = SettingsTabActionRig;

// Notes whether the held prewarm had ended when sharing began to stop.
class StopSharingWatch final : public platform::LogSink {
public:
    // Only a reference is kept, so the flag has to outlive the watch.
    explicit StopSharingWatch(const std::atomic<bool>& prewarmEnded) : prewarmEnded_(prewarmEnded) {}
    void write(const platform::LogEntry& entry) override {
        // The flag is sampled at the moment this entry is written. If no entry starts with this
        // text, endedFirst stays false, so the test that reads it depends on the wording of the
        // log message.
        if (entry.message.starts_with("stopSharing begin"))
            endedFirst = prewarmEnded_.load();
    }
    // Atomic because the entry can be written on the thread that runs the cloud calls, while the
    // test thread does the reading.
    std::atomic<bool> endedFirst{false};

private:
    const std::atomic<bool>& prewarmEnded_;
};

TEST_F(SettingsUnpairingTest, ForgetsThePartnerHereAndInTheCloudAndKeepsOwnData) {
    // Set beforehand so that the nullopt check below proves the run cleared it.
    state.cloudKitDiagnosticMessage.set("diagnostic");
    unpair();
    calls.runAll(actor);
    EXPECT_EQ(state.errorMessage.get(), "Unpaired.");
    EXPECT_FALSE(isStoppingShare.get());
    EXPECT_FALSE(isPaired());
    EXPECT_FALSE(settings.hasStartedPairing().get());
    EXPECT_EQ(state.cloudKitDiagnosticMessage.get(), std::nullopt);
    // Bob's records are purged from the local store, while Alice's own stay.
    EXPECT_EQ(storedOwners(), std::vector<std::string>{"_alice"});
    EXPECT_FALSE(aliceShares());
    EXPECT_FALSE(aliceSeesBobsZone());
    EXPECT_TRUE(aliceKeepsHerZone());
}

TEST_F(SettingsUnpairingTest, WithoutAPartnerOwnerNoZoneIsLeftAndOnlyThePlaceholderIsPurged) {
    // A missing owner and one made of whitespace count the same: neither names a zone that could
    // be left.
    const std::optional<std::string> owners[] = {std::nullopt, " \n"};
    for (const auto& owner : owners) {
        SCOPED_TRACE(owner.value_or("none"));
        settings.setPartnerShareOwnerID(owner);
        unpair();
        calls.runAll(actor);
        EXPECT_EQ(state.errorMessage.get(), "Unpaired.");
        // With no usable owner ID, Bob's zone stays visible and his stored records are not purged,
        // yet the run still ends as a success.
        EXPECT_TRUE(aliceSeesBobsZone());
        EXPECT_EQ(storedOwners(), (std::vector<std::string>{"_alice", "_bob"}));
    }
}

TEST_F(SettingsUnpairingTest, SaysUnpairedInThePageLanguage) {
    const struct {
        AppLanguage language;
        std::string message;
    } cases[] = {{AppLanguage::english, "Unpaired."}, {AppLanguage::chinese, "已解除配对。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        settings.setAppLanguage(c.language);
        // Called directly rather than through unpair(), so the message is there on return and no
        // queued call has to be run.
        SettingsUnpairing::clearLocalPairing(state, settings, context());
        EXPECT_EQ(state.errorMessage.get(), c.message);
    }
}

// One row per cloud step that fails: the operation to break, then what must still exist
// afterwards. The step text also becomes the name of the test instance.
struct CloudStepFault {
    std::string step;
    CloudOperation operation;
    int calls;
    bool pairingKept;
    bool shareKept;
    bool bobsZoneKept;
};

class SettingsUnpairingFaultTest : public SettingsUnpairingTest,
                                   public ::testing::WithParamInterface<CloudStepFault> {};

TEST_P(SettingsUnpairingFaultTest, ShowsTheCloudFailureAndKeepsWhatTheStepLeaves) {
    const auto& c = GetParam();
    // The start is handed over as a callback, and the checks below expect the run to be over when
    // this returns.
    runWithoutNetwork(c.operation, c.calls, [this] { unpair(); });
    EXPECT_EQ(state.errorMessage.get(), messageFor(CloudErrorCode::networkFailure));
    EXPECT_FALSE(isStoppingShare.get());
    // A failed run has to give back the gate just as a successful one does, along with the
    // isStoppingShare flag.
    EXPECT_FALSE(gate.isHeld());
    EXPECT_EQ(isPaired(), c.pairingKept);
    // The local records follow the pairing, not the cloud result: once the pairing is dropped,
    // Bob's records are gone even if a later cloud step failed.
    const std::vector<std::string> owners =
        c.pairingKept ? std::vector<std::string>{"_alice", "_bob"} : std::vector<std::string>{"_alice"};
    EXPECT_EQ(storedOwners(), owners);
    EXPECT_EQ(aliceShares(), c.shareKept);
    EXPECT_EQ(aliceSeesBobsZone(), c.bobsZoneKept);
}

// The rows show the order of the run. If stopping the share fails, nothing else happens and
// pairing, share and zone all stay. The two later steps come after the point of no return: the
// pairing and the share are gone in both rows. A failure to remove Bob's records does not keep his
// zone from being left, so only the last row still has the zone.
INSTANTIATE_TEST_SUITE_P(
    EachCloudStep, SettingsUnpairingFaultTest,
    ::testing::Values(
        CloudStepFault{"StopSharing", CloudOperation::modifyRecords, 1, true, true, true},
        CloudStepFault{"RemoveBobsRecords", CloudOperation::fetchZoneChanges, 2, false, false, false},
        CloudStepFault{"LeaveBobsZone", CloudOperation::fetchAllRecordZones, 1, false, false, true}),
    [](const auto& info) { return info.param.step; });

// Both clean-up steps run even when the first fails, so two errors compete for one message; the
// network failure of the earlier step wins over the quota error.
TEST_F(SettingsUnpairingTest, WhenBothCleanUpStepsFailTheFirstFailureIsShown) {
    cloud.faults().inject(Fault{CloudOperation::fetchZoneChanges, FaultKind::fail, 2,
                                cloudtest::cloudError(CloudErrorCode::networkFailure)});
    cloud.faults().inject(Fault{CloudOperation::fetchAllRecordZones, FaultKind::fail, 1,
                                cloudtest::cloudError(CloudErrorCode::quotaExceeded)});
    unpair();
    calls.runAll(actor);
    // If both codes gave the same text, the next check could not tell which failure was shown.
    ASSERT_NE(messageFor(CloudErrorCode::networkFailure), messageFor(CloudErrorCode::quotaExceeded));
    EXPECT_EQ(state.errorMessage.get(), messageFor(CloudErrorCode::networkFailure));
    EXPECT_FALSE(isPaired());
}

TEST_F(SettingsUnpairingTest, ASecondRunWhileOneIsUnderWayChangesNothing) {
    unpair();
    // Comes before the first run's cloud call was carried out, so it must be ignored.
    unpair();
    calls.runAll(actor);
    EXPECT_EQ(state.errorMessage.get(), "Unpaired.");
    // Once the first run is over a new start is accepted again, which leaves exactly one call in
    // the queue.
    unpair();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SettingsUnpairingTest, AHeldPrewarmIsWaitedForAndTheTabsPreparationDropped) {
    std::promise<void> release;
    std::atomic<bool> prewarmEnded{false};
    // The prewarm blocks until the test fulfils the promise, and it sets the flag only after the
    // share was prepared. share() turns the future into a copyable one, so the lambda can be
    // copied too.
    prewarmSlot.start("_alice", actor.clock()->now(), [&, held = release.get_future().share()] {
        held.wait();
        auto share = prepareShare(*service, "_alice");
        prewarmEnded = true;
        return share;
    });
    // These three values imitate a preparation in progress on the tab, so that the checks below
    // can see unpair() drop it.
    state.isPreparingShare.set(true);
    state.activeSharePreparationID.set("running");
    state.inviteDraft.set(PairingInviteDraft{});
    auto watch = std::make_shared<StopSharingWatch>(prewarmEnded);
    platform::LogSinkAttachment attachment{watch};

    unpair();
    // Checked before any cloud call runs: emptying the slot and resetting the tab's preparation
    // belong to the start of the run, not to its end.
    EXPECT_FALSE(prewarmSlot.take().has_value());
    EXPECT_FALSE(state.isPreparingShare.get());
    EXPECT_EQ(state.activeSharePreparationID.get(), std::nullopt);
    EXPECT_EQ(state.inviteDraft.get(), std::nullopt);
    actor.runUntilIdle();
    // The cloud call waits for the held prewarm. Run on this thread, it would block before
    // release.set_value() was reached and the test would hang.
    std::thread cloudCall([this] { calls.runAll(actor); });
    release.set_value();
    cloudCall.join();
    // Lets the actor finish what the cloud call handed back before the final state is read.
    actor.runUntilIdle();
    EXPECT_TRUE(watch->endedFirst);
    EXPECT_EQ(state.errorMessage.get(), "Unpaired.");
    EXPECT_FALSE(aliceShares());
}

// The button with its alert, as the tab shows them.
struct UnpairRow {
    AppLanguage language;
    // Points at the test's own counter, since the view is built anew from the root closure.
    int* confirmations;
    platform::ui::Node body(platform::ui::ViewContext& context) const {
        const auto isStoppingShare = context.state("isStoppingShare", false);
        const auto shown = context.state("showStopSharingConfirmation", false);
        // Button and alert share the shown state: tapping the button sets it and the alert follows
        // it. The confirm action merely counts, so no cloud or settings are needed here.
        return SettingsUnpairing::unpairButton(language, isStoppingShare, shown)
            .present(
                SettingsUnpairing::unpairAlert(language, shown, [counter = confirmations] { ++*counter; }));
    }
};

TEST(SettingsUnpairingAlertTest, TheButtonAsksFirstAndOnlyTheDestructiveAnswerStartsTheRun) {
    const struct {
        AppLanguage language;
        std::string button, title, cancel;
        bool confirms;
    } cases[] = {
        {AppLanguage::english, "Unpair", "Unpair?", "Cancel", true},
        {AppLanguage::english, "Unpair", "Unpair?", "Cancel", false},
        {AppLanguage::chinese, "解除配对", "解除配对？", "取消", true},
        {AppLanguage::chinese, "解除配对", "解除配对？", "取消", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + (c.confirms ? " confirmed" : " cancelled"));
        platform::MainActor actor;
        actor.setManualMode(true);
        int confirmations = 0;
        platform::ui::HeadlessDriver driver(actor, [&] {
            return platform::ui::view(UnpairRow{c.language, &confirmations});
        });
        driver.runUntilIdle();
        driver.tap(*driver.findText(c.button));
        // The second layer is the alert lying over the page.
        ASSERT_EQ(driver.layerCount(), 2u);
        EXPECT_EQ(driver.topLayer().request.alertTitle, c.title);
        EXPECT_FALSE(driver.topLayer().request.alertMessage.empty());
        EXPECT_EQ(confirmations, 0);
        // The destructive answer carries the same label as the button, so the alert is answered by
        // that text; the cancel rows use their own label and must leave the count at 0.
        driver.answerAlert(c.confirms ? c.button : c.cancel);
        EXPECT_EQ(confirmations, c.confirms ? 1 : 0);
        EXPECT_EQ(driver.layerCount(), 1u);
    }
}

// Alice's paired Us tab with its pairing actions and the gate handed down.
class SettingsTabUnpairTest : public SettingsTabFixture {
protected:
    SettingsTabUnpairTest() {
        settings.setHasStartedPairing(true);
        settings.setPartnerShareOwnerID("_bob");
        withPairingActions();
    }
};

TEST_F(SettingsTabUnpairTest, TheLastSectionUnpairsAfterTheAlertAndGoesWithThePairing) {
    const struct {
        AppLanguage language;
        std::string title, button, outcome;
    } cases[] = {{AppLanguage::english, "Unpair?", "Unpair", "Unpaired."},
                 {AppLanguage::chinese, "解除配对？", "解除配对", "已解除配对。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        settings.setAppLanguage(c.language);
        // The pass before ended the pairing in the same store, so it has to be restored before the
        // tab is opened again.
        settings.setHasStartedPairing(true);
        settings.setPartnerShareOwnerID("_bob");
        const auto driver = openTab();
        calls.runAll(actor);
        driver->runUntilIdle();
        const auto button = driver->find("settings-unpair-button");
        ASSERT_TRUE(button);
        EXPECT_EQ(driver->readText(*button), c.button);
        driver->tap(*button);
        ASSERT_EQ(driver->topLayer().request.alertTitle, c.title);
        // The tab's own appear work may be queued too; confirming adds the one run.
        const auto queuedBefore = calls.size();
        driver->answerAlert(c.button);
        // The run's cloud call is still queued at this point, which makes the disabled state
        // visible.
        EXPECT_FALSE(driver->isEnabled(*driver->find("settings-unpair-button"))) << "disabled while it runs";
        EXPECT_EQ(calls.size(), queuedBefore + 1);

        calls.runAll(actor);
        driver->runUntilIdle();
        EXPECT_EQ(driver->readText(*driver->find("settings-error-message")), c.outcome);
        // The button disappears because the pairing it belongs to is gone, while the outcome
        // message stays on the tab.
        EXPECT_FALSE(driver->find("settings-unpair-button"));
        EXPECT_FALSE(settings.partnerShareOwnerID().get());
        EXPECT_FALSE(gate.isHeld());
    }
}

} // namespace
} // namespace tandri::test_support
