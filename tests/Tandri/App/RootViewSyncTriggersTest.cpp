/*
 * Fires the root view's sync triggers directly, with no view tree, and checks how many syncs begin
 * and what they leave in the settings and defaults. A case first sets the last-sync time, the
 * existing-data question and any waiting share. It then fires a scene, tab or notification
 * trigger, drains the actor and reads the results. Three pieces of shared state decide the
 * outcome: the age of the last sync, the pending-share flag in the defaults, and the gate that
 * admits one run at a time.
 */
#include "Tandri/App/RootViewSyncTriggers.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "tests/Tandri/App/RootShellRig.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tandri::test_support {
namespace {

using platform::ui::ScenePhase;

// The root view's triggers over the rig, listening, with the existing-data
// question answered and a sync finished at the rig's start unless a case says otherwise.
struct TriggersRig : RootShellRig {
    // The last sync is 0 seconds old here, so a trigger that depends on age stays quiet until a
    // case moves that time back. Listening starts before a case can post a notice.
    TriggersRig() {
        settings.setHasResolvedExistingICloudDataPrompt(true);
        settings.setLastSyncAt(clock->now());
        triggers.listen();
    }
    // A device that never paired or synced, its existing-data question open.
    void makeFresh() {
        settings.setHasResolvedExistingICloudDataPrompt(false);
        settings.setLastSyncAt(std::nullopt);
    }
    void acceptShareOf(const std::string& ownerID) {
        recordAcceptedShareForSync(ownerID, *defaults, notices);
    }
    // An absent key reads as no pending share.
    bool pendingFlag() const {
        return defaults->boolForKey(ShareAcceptanceHandOff::pendingSyncKey).value_or(false);
    }
    // Runs the action once, when the next sync has begun.
    void duringTheNextSync(std::function<void()> action) {
        // The flag is exchanged before the action runs, so a phase change caused by the action
        // itself cannot start it a second time. Calling this again replaces the earlier
        // subscription.
        duringSync = settings.syncPhase().observe([this, action, done = false](SyncPhase phase) mutable {
            if (phase == SyncPhase::syncing && !std::exchange(done, true))
                action();
        });
    }

    // Kept as a member so that the observation lasts beyond the call that made it. A derived
    // member is destroyed before the base rig, so it goes before the settings it observes.
    platform::Subscription duringSync;
};

// The limit is inclusive: 59 seconds gives no run, 60 gives one. A waiting share overrides the
// age, so even 5 seconds gives a run. The last two never-synced cases differ only in the
// existing-data question: answered it syncs, open it does not.
TEST(RootViewSyncTriggersTest, BecomingActiveSyncsOnlyWhenTheLastSyncIsAMinuteOldOrAShareWaits) {
    struct Case {
        const char* name;
        std::optional<double> lastSyncSecondsAgo; // none: never synced
        bool pendingShare;
        bool fresh;
        long runs;
    };
    const Case cases[] = {
        {"59 s", 59, false, false, 0},         {"60 s", 60, false, false, 1},
        {"never synced", {}, false, false, 1}, {"a share waits", 5, true, false, 1},
        {"fresh device", {}, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps the run count starting at zero and stops settings from
        // carrying over.
        TriggersRig rig;
        if (c.fresh)
            rig.makeFresh();
        else
            rig.settings.setLastSyncAt(
                c.lastSyncSecondsAgo ? std::optional(rig.clock->now().addingSeconds(-*c.lastSyncSecondsAgo))
                                     : std::nullopt);
        if (c.pendingShare)
            rig.defaults->set(ShareAcceptanceHandOff::pendingSyncKey, true);
        rig.triggers.handleScenePhaseChange(ScenePhase::active);
        // Draining the actor lets a queued sync begin before the count is read, so an expected
        // zero is a real zero.
        rig.actor.runUntilIdle();
        EXPECT_EQ(rig.runsBegun(), c.runs);
        // This matters for the waiting-share row, where the run must have used up the flag; the
        // other rows never set it.
        EXPECT_FALSE(rig.pendingFlag());
    }
}

// The calendar row is 600 seconds old and still gives no run, which separates the tab rule from
// the age rule. The other rows repeat the 60-second limit: 60 syncs, 59 does not.
TEST(RootViewSyncTriggersTest, OnlyATabOtherThanTheCalendarSyncsAndOnlyWhenStale) {
    struct Case {
        KovaltTab tab;
        double lastSyncSecondsAgo;
        long runs;
    };
    const Case cases[] = {
        {KovaltTab::calendar, 600, 0},
        {KovaltTab::activity, 600, 1},
        {KovaltTab::invites, 60, 1},
        {KovaltTab::settings, 59, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.tab));
        TriggersRig rig;
        rig.settings.setLastSyncAt(rig.clock->now().addingSeconds(-c.lastSyncSecondsAgo));
        rig.triggers.handleSelectedTabChange(c.tab);
        rig.actor.runUntilIdle();
        EXPECT_EQ(rig.runsBegun(), c.runs);
    }
}

// A missing last-sync time would otherwise count as stale, so the zero here comes from the open
// question alone. Scene, tab and push triggers are fired together because one shared count covers
// them.
TEST(RootViewSyncTriggersTest, AFreshDeviceWithTheDataQuestionOpenSyncsOnNoAutomaticTrigger) {
    TriggersRig rig;
    rig.makeFresh();
    rig.triggers.handleScenePhaseChange(ScenePhase::active);
    rig.triggers.handleSelectedTabChange(KovaltTab::invites);
    rig.notices.post("KovaltRemoteChange");
    rig.actor.runUntilIdle();
    EXPECT_EQ(rig.runsBegun(), 0);
    EXPECT_TRUE(rig.triggers.isAwaitingExistingDataDecision());
}

// The rig's last sync is brand new, so the first push shows that age is ignored.
TEST(RootViewSyncTriggersTest, APushSyncsRegardlessOfAgeButOneDuringASyncIsDropped) {
    TriggersRig rig;
    rig.notices.post("KovaltRemoteChange");
    rig.actor.runUntilIdle();
    EXPECT_EQ(rig.runsBegun(), 1);

    // Armed before the push that starts the second run, so the nested push arrives while that run
    // is in its syncing phase. The total is 2 and not 3 because the nested one is neither run nor
    // queued.
    rig.duringTheNextSync([&rig] { rig.notices.post("KovaltRemoteChange"); });
    rig.notices.post("KovaltRemoteChange");
    rig.actor.runUntilIdle();
    EXPECT_EQ(rig.runsBegun(), 2);
    EXPECT_FALSE(rig.triggers.isRunningForegroundSync());
}

// Unlike a push, a share accepted in mid-sync is not lost: the push makes run 1 and the share
// makes run 2. The owner ID is stored trimmed, so \" _bo \" becomes \"_bo\", and sharing is
// switched on.
TEST(RootViewSyncTriggersTest, AShareAcceptedDuringASyncGetsItsOwnSyncRightAfter) {
    TriggersRig rig;
    rig.duringTheNextSync([&rig] { rig.acceptShareOf(" _bo "); });
    rig.notices.post("KovaltRemoteChange");
    rig.actor.runUntilIdle();
    EXPECT_EQ(rig.runsBegun(), 2);
    EXPECT_FALSE(rig.pendingFlag());
    EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), "_bo");
    EXPECT_TRUE(rig.settings.iCloudSharingEnabled().get());
}

// Another entry's run holds the gate: a refused run must leave the pending
// share for the run that comes after.
TEST(RootViewSyncTriggersTest, ARunRefusedByTheGateConsumesNoPendingShare) {
    TriggersRig rig;
    rig.defaults->set(ShareAcceptanceHandOff::pendingSyncKey, true);
    rig.defaults->set(ShareAcceptanceHandOff::pendingPartnerOwnerIDKey, std::string("_bo"));
    {
        // The hold lasts until the closing brace, which frees the gate for the second call.
        const auto hold = rig.gate.tryAcquire();
        EXPECT_FALSE(rig.triggers.runForegroundSync(true, false));
        EXPECT_TRUE(rig.pendingFlag());
        // The refused run must not move the waiting owner ID into the settings either, or the
        // later run would find the hand-off half done.
        EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), std::nullopt);
    }
    EXPECT_TRUE(rig.triggers.runForegroundSync(true, false));
    EXPECT_FALSE(rig.pendingFlag());
    EXPECT_EQ(rig.settings.partnerShareOwnerID().get(), "_bo");
    // Only the admitted run counts; the refused call never began one.
    EXPECT_EQ(rig.runsBegun(), 1);
}

TEST(RootViewSyncTriggersTest, WithoutAPendingShareConsumingRunsNoSync) {
    TriggersRig rig;
    EXPECT_FALSE(rig.triggers.runForegroundSync(true, false));
    rig.triggers.syncPendingAcceptedShareIfNeeded();
    EXPECT_EQ(rig.runsBegun(), 0);
}

// A start notice records the trimmed owner, and a failure notice counts only if it names that same
// owner: \"_cy\" changes nothing, while \"_bo\" clears the state and stores the message. Once
// \"_dee\" is the partner, a start from \"_bo\" is ignored and leaves the old failure message in
// place.
TEST(RootViewSyncTriggersTest, AcceptanceNoticesMoveTheAcceptanceStateOnlyForTheShareBeingAccepted) {
    const auto started = [](const std::string& owner) {
        return platform::Notification{"KovaltShareAcceptanceStarted", {{"ownerID", owner}}};
    };
    const auto failed = [](const std::string& owner) {
        return platform::Notification{"KovaltShareAcceptanceFailed", {{"ownerID", owner}, {"message", "No"}}};
    };
    TriggersRig rig;
    rig.settings.setOutgoingShareParticipantIDs({"_bo"});
    rig.triggers.handleShareAcceptanceStarted(started(" _bo "));
    EXPECT_EQ(rig.settings.acceptingShareOwnerID().get(), "_bo");
    rig.triggers.handleShareAcceptanceFailed(failed("_cy"));
    EXPECT_EQ(rig.settings.acceptingShareOwnerID().get(), "_bo");
    rig.triggers.handleShareAcceptanceFailed(failed("_bo"));
    EXPECT_EQ(rig.settings.acceptingShareOwnerID().get(), std::nullopt);
    EXPECT_EQ(rig.settings.shareAcceptanceFailureMessage().get(), "No");

    rig.settings.setPartnerShareOwnerID("_dee");
    rig.triggers.handleShareAcceptanceStarted(started("_bo"));
    EXPECT_EQ(rig.settings.acceptingShareOwnerID().get(), std::nullopt);
    EXPECT_EQ(rig.settings.shareAcceptanceFailureMessage().get(), "No");
}

TEST(RootViewSyncTriggersTest, AnUninvitedLinkWithoutURLAsksForThePastedLinkOnce) {
    TriggersRig rig;
    rig.settings.setAppLanguage(AppLanguage::english);
    // This slot is static and not part of the rig, so a value left in it would carry over into
    // later cases. Sending empties it.
    ShareAccessRequestSender::pendingUninvitedLink() = ShareAccessRequestSender::UninvitedLink::withoutURL();
    rig.triggers.sendPendingShareAccessRequest();
    EXPECT_EQ(
        rig.settings.shareAcceptanceFailureMessage().get(),
        "This invite needs your partner's OK. Copy the link they sent and paste it here with Open Invite "
        "Link; Tandri will ask them to let you in.");
    EXPECT_EQ(ShareAccessRequestSender::pendingUninvitedLink(), std::nullopt);
    // Clearing the message first makes a second, unwanted prompt visible to the last check.
    rig.settings.setShareAcceptanceFailureMessage(std::nullopt);
    rig.triggers.sendPendingShareAccessRequest();
    EXPECT_EQ(rig.settings.shareAcceptanceFailureMessage().get(), std::nullopt);
}

} // namespace
} // namespace tandri::test_support
