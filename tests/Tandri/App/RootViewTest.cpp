/*
 * Renders the whole root view in a headless driver and checks what appears in its tree, badges and
 * sheets. The rigs build on one another: a paired couple's store and settings, then either
 * start-up prompts or an unasked calendar permission. A case prepares its data, calls show(), acts
 * through the driver or the settings, and lets the work finish before it reads the tree again.
 * Draining the driver is enough for work on the main actor, while cloud calls also run on workers
 * and need settle(). Injected faults hold such calls open so that the states in between can be
 * checked.
 */
#include "Tandri/App/RootView.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Tandri/App/ExistingICloudDataDecision.h"
#include "Tandri/App/RootStartUpSequence.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Pairing/ExistingICloudDataRecoverySheet.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/App/ActivityModels.h"
#include "tests/Tandri/App/RootShellRig.h"
#include "tests/Tandri/App/SettledWorkers.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace ui = platform::ui;

// The tab items of the first tab view in the tree, in order.
std::vector<ui::TabItem> tabItems(const ui::Node& node) {
    // The first tab view ends the search, so tab views nested inside it are not visited. Tabs
    // without an item are skipped, so positions in the result match the children only when each
    // tab has one.
    if (node.kind == ui::NodeKind::tabView) {
        std::vector<ui::TabItem> items;
        for (const auto& tab : node.children)
            if (tab.details().tabItem)
                items.push_back(*tab.details().tabItem);
        return items;
    }
    // An empty result means not found here, so a tab view without items is passed over and the
    // search goes on with the next child.
    for (const auto& child : node.children)
        if (auto items = tabItems(child); !items.empty())
            return items;
    return {};
}

// Searches depth first, a parent before its children, and returns the first match or null. The
// pointer leads into the tree passed in and is good only as long as that tree is.
template <class Predicate> const ui::Node* nodeWhere(const ui::Node& node, const Predicate& matches) {
    if (matches(node))
        return &node;
    for (const auto& child : node.children)
        if (const auto* found = nodeWhere(child, matches))
            return found;
    return nullptr;
}

const ui::Node* tabViewIn(const ui::Node& node) {
    return nodeWhere(node, [](const ui::Node& candidate) { return candidate.kind == ui::NodeKind::tabView; });
}

// The root view over the rig's store as Ann ("_ann") sees it; Bo is her partner.
struct RootViewRig : RootShellRig {
    RootViewRig() {
        settings.setCurrentMemberID("_ann");
        settings.setPartnerShareOwnerID("_bo");
        settings.setHasResolvedExistingICloudDataPrompt(true);
        settings.setLastSyncAt(clock->now());
        center->requestAuthorization({});
        // The environment takes a shared pointer, but the rig owns the settings as a plain member.
        // The empty deleter keeps the last release from deleting them, so no copy of this pointer
        // may be used after the rig is gone.
        environmentValues.set(settingsKey, std::shared_ptr<SettingsStore>(&settings, [](SettingsStore*) {}));
    }
    template <class T> void store(std::shared_ptr<T> object) {
        context().insert(object);
        context().save();
    }
    // Bo's comments on his own event, and his pending invitations to Ann.
    void addUnreadCommentsAndPendingInvitations(int comments, int invitations) {
        store(mirror("m-1", "_bo", "Gym"));
        // The comments get the times 100, 101, 102 and so on. The badge case relies on these lying
        // below the 200 it later sets as last seen.
        for (int i = 0; i < comments; ++i)
            store(comment("c-" + std::to_string(i), "m-1", "_bo", 100 + i));
        // Far ahead of any clock the view may read.
        const double farAhead = clock->now().secondsSinceReferenceDate + 10 * 365 * 86400.0;
        for (int i = 0; i < invitations; ++i)
            store(invitation({.id = "inv-" + std::to_string(i), .endDate = farAhead}));
    }
    // One entry for each tab item in order, empty where the tab shows no badge, so a case can
    // compare the whole row at once.
    std::vector<std::optional<std::string>> badges() const {
        std::vector<std::optional<std::string>> shown;
        for (const auto& item : tabItems(driver->topLayer().tree))
            shown.push_back(item.badge);
        return shown;
    }
    // Data and settings that the first tree should show must be in place before this call.
    // Draining afterwards lets the start-up work on the actor run.
    void show() {
        openRoot(environmentValues);
        driver->runUntilIdle();
    }

    ui::EnvironmentValues environmentValues;
};

// The root view with its start-up prompts; the existing-iCloud-data question
// is asked whenever it is open, and keeping syncs with a sync that succeeds.
struct RootViewPromptRig : RootViewRig {
    // Replaces the base rig's dependencies with ones that point to this rig's own sequence,
    // decision and focus. Members are built before the constructor body runs, so the three
    // addresses already refer to finished objects. This must happen before show().
    RootViewPromptRig() {
        dependencies = std::make_shared<const RootViewDependencies>(
            RootViewDependencies{context(), triggers, *center, scenePhase, countRootBadges, nullptr, nullptr,
                                 &sequence, &decision, &settingsFocus});
    }

    // The namespace is spelled out because this member hides the free function of the same name;
    // without it the call would not find the two-argument version.
    void settle() { test_support::settle(workers, actor); }

    // Read through a lambda each time the decision asks, so a case may change it after the rig is
    // built. False makes keeping the data fail.
    bool syncRuns = true;
    ExistingICloudDataDecision decision{services, settings, context(), gate,
                                        prewarm,  workers,  calendar,  [this] { return syncRuns; }};
    platform::Observable<std::optional<SettingsFocusTarget>> settingsFocus;
    // Most hooks do nothing or answer at once, so the start-up steps finish without real cloud
    // work. The hooks that capture the rig read its live settings when called, not when built.
    RootStartUpSequence sequence{settings,
                                 defaults,
                                 {},
                                 {.pairingStatus = [this] { return rootPairingStatus(settings); },
                                  .pendingReplacementOwnerID = [] { return std::nullopt; },
                                  .deleteLegacyLocalData = [] {},
                                  .restoreProfileFromICloud = [](const auto& restored) { restored(); },
                                  .syncPendingAcceptedShareIfNeeded = [] {},
                                  .evaluateExistingICloudData =
                                      [this](const std::function<void()>& evaluated) {
                                          // The sheet is presented before the callback reports
                                          // that the evaluation is over, and the callback is made
                                          // whether or not the question was open.
                                          if (!settings.hasResolvedExistingICloudDataPrompt().get())
                                              sequence.presentSheet(RootSheet::existingICloudDataRecovery);
                                          evaluated();
                                      },
                                  .showShareBackInSettings = [] {},
                                  .drawProfileNumber = [] { return 42; }}};
};

// No display name is set, so the nickname prompt comes up first. The two layers are the tabs and
// the sheet above them.
TEST(RootViewTest, AFreshStartAsksForTheNicknameOverTheTabs) {
    RootViewPromptRig rig;
    rig.show();
    EXPECT_EQ(rig.sequence.activeRootSheet().get(), RootSheet::initialProfilePrompt);
    ASSERT_EQ(rig.driver->layerCount(), 2u);
    EXPECT_TRUE(rig.driver->findText("Set Your Nickname"));
}

TEST(RootViewTest, KeepingTheExistingICloudDataClosesTheRecoverySheet) {
    RootViewPromptRig rig;
    // With a name already set, the nickname prompt does not take the place of the recovery sheet.
    rig.settings.setCurrentDisplayName("Ann");
    rig.settings.setHasResolvedExistingICloudDataPrompt(false);
    rig.show();
    ASSERT_EQ(rig.sequence.activeRootSheet().get(), RootSheet::existingICloudDataRecovery);

    const auto keep = rig.driver->findText(ExistingICloudDataRecoverySheet::keepTitle(AppLanguage::english));
    ASSERT_TRUE(keep);
    rig.driver->tap(*keep);
    // Keeping the data involves the workers as well as the actor, so both must come to rest before
    // the outcome is read.
    rig.settle();

    EXPECT_TRUE(rig.settings.hasResolvedExistingICloudDataPrompt().get());
    // Only the recovery sheet is ruled out, which leaves the sequence free to show another sheet
    // next.
    EXPECT_NE(rig.sequence.activeRootSheet().get(), RootSheet::existingICloudDataRecovery);
    EXPECT_FALSE(rig.driver->findText(ExistingICloudDataRecoverySheet::keepTitle(AppLanguage::english)));
}

// Walks through three stages with one tap: waiting for the gate, working on a held cloud call, and
// failing. The sheet must stay up through all of them, and the keep button must return only at the
// end.
TEST(RootViewTest, TheRecoverySheetKeepsItsProgressWhileKeepingWaitsAndWorksAndThenShowsWhyItFailed) {
    RootViewPromptRig rig;
    rig.settings.setCurrentDisplayName("Ann");
    rig.settings.setHasResolvedExistingICloudDataPrompt(false);
    rig.syncRuns = false;
    rig.show();
    const std::string keepTitle = ExistingICloudDataRecoverySheet::keepTitle(AppLanguage::english);
    // Working means the sheet is still up but its keep button is gone. Checking the sheet as well
    // stops a closed sheet, which also lacks the button, from passing as progress.
    const auto sheetIsWorking = [&rig, &keepTitle] {
        return rig.sequence.activeRootSheet().get() == RootSheet::existingICloudDataRecovery &&
               !rig.driver->findText(keepTitle);
    };

    // Holding the gate makes the tapped action wait, and five seconds on the actor's clock do not
    // make it give up.
    auto runningSync = rig.gate.tryAcquire();
    rig.driver->tap(*rig.driver->findText(keepTitle));
    rig.actor.advance(5);
    rig.settle();
    EXPECT_TRUE(sheetIsWorking());

    // The fault goes in before the gate is released; otherwise the fetch could finish before there
    // was anything to hold it.
    rig.cloud.faults().inject(
        {platform::cloudkit::CloudOperation::fetchRecords, platform::cloudkit::FaultKind::completeLate});
    runningSync.reset();
    // Moves the clock on so that the waiting action can take the gate that was just freed.
    rig.actor.advance(1);
    // Waits until the fetch is really held, so the next check sees the sheet in mid-work and not
    // before the work began.
    rig.cloud.faults().waitForHeldCalls(1);
    rig.driver->runUntilIdle();
    EXPECT_TRUE(sheetIsWorking());

    rig.cloud.faults().releaseLateCompletion();
    rig.settle();
    // After a failure the question stays open: the sheet remains with the reason and the keep
    // button, and the setting is still unresolved so the user can try again.
    EXPECT_EQ(rig.sequence.activeRootSheet().get(), RootSheet::existingICloudDataRecovery);
    EXPECT_TRUE(rig.driver->findText("CloudKit sync is disabled in the Personal Team debug build."));
    EXPECT_TRUE(rig.driver->findText(keepTitle));
    EXPECT_FALSE(rig.settings.hasResolvedExistingICloudDataPrompt().get());
}

// The app badge is the sum of the tab badges: 3 unread comments plus 2 invitations give 5. Setting
// last seen to 200 puts the comments, timed 100 to 102, in the past, so the activity badge
// disappears and 2 remain. The start-up count of 1 shows that redrawing does not start the
// sequence again.
TEST(RootViewTest, TabBadgesAndTheAppBadgeFollowUnreadCommentsAndPendingActions) {
    RootViewRig rig;
    rig.addUnreadCommentsAndPendingInvitations(3, 2);
    rig.show();
    using Badges = std::vector<std::optional<std::string>>;
    EXPECT_EQ(rig.badges(), (Badges{std::nullopt, "3", "2", std::nullopt}));
    EXPECT_EQ(rig.center->badgeCount(), 5);

    rig.settings.setLastSeenActivityAt(platform::Date{200});
    rig.driver->runUntilIdle();
    EXPECT_EQ(rig.badges(), (Badges{std::nullopt, std::nullopt, "2", std::nullopt}));
    EXPECT_EQ(rig.center->badgeCount(), 2);
    EXPECT_EQ(rig.startUpRuns, 1);
}

TEST(RootViewTest, TheFirstTabIsTheCouplesCalendar) {
    RootViewRig rig;
    rig.show();
    EXPECT_TRUE(rig.driver->find("compact-date-picker-button"));
    EXPECT_TRUE(rig.driver->find("compact-mode-day-button"));
}

TEST(RootViewTest, NothingUnreadOrPendingClearsTheAppBadge) {
    RootViewRig rig;
    // A count other than zero beforehand proves that the view writes the zero and does not merely
    // leave the badge untouched.
    rig.center->setBadgeCount(4);
    rig.show();
    EXPECT_EQ(rig.center->badgeCount(), 0);
}

// The language changes while the view is open, and draining the driver is enough to show it. The
// symbols are the same in both lists because only the titles are translated.
TEST(RootViewTest, TabLabelsFollowTheAppLanguageAtOnceAndKeepTheirSymbols) {
    RootViewRig rig;
    rig.show();
    const auto titlesAndSymbols = [&rig] {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& item : tabItems(rig.driver->topLayer().tree))
            shown.emplace_back(item.title, item.symbol);
        return shown;
    };
    using Shown = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(titlesAndSymbols(), (Shown{{"Calendar", "calendar"},
                                         {"Activity", "bubble.left.and.bubble.right"},
                                         {"Invites", "envelope"},
                                         {"Us", "person.2"}}));
    rig.settings.setAppLanguage(AppLanguage::chinese);
    rig.driver->runUntilIdle();
    EXPECT_EQ(titlesAndSymbols(), (Shown{{"日历", "calendar"},
                                         {"动态", "bubble.left.and.bubble.right"},
                                         {"邀请", "envelope"},
                                         {"我们", "person.2"}}));
}

// The last sync is 600 seconds old, so the calendar tab's zero comes from the tab rule, and the
// activity tab then makes run 1. Becoming active makes run 2.
TEST(RootViewTest, ChoosingATabOrBecomingActiveReachesTheSyncTriggers) {
    RootViewRig rig;
    rig.settings.setLastSyncAt(rig.clock->now().addingSeconds(-600));
    rig.show();
    const auto* tabs = tabViewIn(rig.driver->topLayer().tree);
    ASSERT_TRUE(tabs);
    rig.driver->select(tabs->path, "calendar");
    EXPECT_EQ(rig.runsBegun(), 0);
    rig.driver->select(tabs->path, "activity");
    EXPECT_EQ(rig.runsBegun(), 1);
    // Aged again because the run just made may have renewed the last-sync time, which would keep
    // the scene change from syncing.
    rig.settings.setLastSyncAt(rig.clock->now().addingSeconds(-600));
    rig.scenePhase.set(ui::ScenePhase::active);
    rig.driver->runUntilIdle();
    EXPECT_EQ(rig.runsBegun(), 2);
}

// Both cloud calls are held open while the case checks that the tabs are drawn, a tab can be
// chosen and its page appears. If either call blocked the main actor, those steps could not
// complete.
TEST(RootViewTest, TheFirstTreeDoesNotWaitForTheShareChecksCloudCalls) {
    RootViewRig rig;
    rig.settings.setPartnerShareOwnerID(std::nullopt);
    const std::string link = "https://www.icloud.com/share/0abcDEF#Tandri";
    // The waiting link lives in a static slot outside the rig, so it must be set before show() for
    // the start-up check to find it.
    ShareAccessRequestSender::pendingUninvitedLink() = ShareAccessRequestSender::UninvitedLink::withURL(link);
    // The approval check and the join request each list the joined zones first.
    rig.cloud.faults().inject({platform::cloudkit::CloudOperation::fetchAllRecordZones,
                               platform::cloudkit::FaultKind::completeLate, 2});
    rig.show();
    rig.cloud.faults().waitForHeldCalls(1);
    EXPECT_TRUE(tabViewIn(rig.driver->topLayer().tree));
    // Coming to the front while the request is out: the main actor stays free for the page.
    rig.scenePhase.set(ui::ScenePhase::active);
    rig.driver->runUntilIdle();
    // The second held call shows that the first did not stop the next request from going out.
    rig.cloud.faults().waitForHeldCalls(2);
    rig.driver->select(tabViewIn(rig.driver->topLayer().tree)->path, "activity");
    EXPECT_TRUE(rig.driver->findText("No activity yet"));
    EXPECT_EQ(rig.settings.pendingShareAccessRequestURL().get(), std::nullopt);

    // One release for each of the two held calls; the workers cannot finish while one is still
    // held.
    rig.cloud.faults().releaseLateCompletion();
    rig.cloud.faults().releaseLateCompletion();
    test_support::settle(rig.workers, rig.actor);
    // The link names no share of this cloud: the request's refusal reaches the settings on the main actor.
    EXPECT_EQ(rig.settings.pendingShareAccessRequestURL().get(), std::nullopt);
    EXPECT_EQ(rig.settings.shareAcceptanceFailureMessage().get(),
              "Couldn't send the request to join: The share does not exist.\nCKError 11");
}

// The alert flag follows the setting in both directions: two incoming owners raise it, and
// clearing the conflict lowers it without any tap on the alert.
TEST(RootViewTest, APairingConflictOpensTheConflictAlertFlagAndItsEndClosesIt) {
    RootViewRig rig;
    rig.show();
    rig.settings.setPairingConflict(
        TwoPersonPairingConflict{TwoPersonPairingConflict::MultipleIncomingShares{{"_bo", "_cy"}}});
    rig.driver->runUntilIdle();
    EXPECT_TRUE(rig.triggers.showPairingConflictAlert().get());
    rig.settings.setPairingConflict(std::nullopt);
    rig.driver->runUntilIdle();
    EXPECT_FALSE(rig.triggers.showPairingConflictAlert().get());
}

// Opening the app on the calendar leaves the last visit empty; selecting the tab stores the
// current time. The exact comparison relies on the rig's clock standing still between the visit
// and the check.
TEST(RootViewTest, OnlyBringingTheActivityTabToTheFrontCountsAsAVisit) {
    RootViewRig rig;
    rig.show();
    EXPECT_EQ(rig.settings.lastSeenActivityAt().get(), std::nullopt);
    const auto* tabs = tabViewIn(rig.driver->topLayer().tree);
    ASSERT_TRUE(tabs);
    rig.driver->select(tabs->path, "activity");
    EXPECT_EQ(rig.settings.lastSeenActivityAt().get(), rig.clock->now());
}

// Ann paired with Bo and named, her calendar access never asked for; the Us
// tab's prompt runs on the rig's workers, as the shell runs it.
struct RootViewAccessRig : RootViewRig {
    RootViewAccessRig() {
        settings.setHasCompletedInitialProfilePrompt(true);
        settings.setCurrentDisplayName("Ann");
        settings.setHasStartedPairing(true);
        settings.setOutgoingShareParticipantIDs({"_bo"});
        eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::notDetermined);
        environmentValues.set(cloudCallWorkersKey, &workers);
        // Sets the actor's clock to the rig's time so that both agree on what now is. The cast is
        // unchecked, so the actor must have been built with a manual clock.
        std::static_pointer_cast<platform::ManualClock>(actor.clock())->set(clock->now());
    }
    // Looks the tab view up afresh on each call, because earlier actions may have replaced the
    // tree. Settling also covers work that the newly chosen tab hands to the workers.
    void choose(const std::string& tab) {
        driver->select(tabViewIn(driver->topLayer().tree)->path, tab);
        settle(workers, actor);
    }
};

// The partner's event, one to two hours ahead, is stored from the start but stays hidden behind
// the choose-calendars prompt while access is unasked. Granting access on the Us tab does not
// touch the event; returning to the calendar tab must pick up the new permission.
TEST(RootViewTest, AccessGrantedFromTheUsTabShowsTheLanesOnceTheCalendarTabIsChosenAgain) {
    RootViewAccessRig rig;
    auto gym = mirror("m-gym", "_bo", "Gym");
    gym->startDate = rig.clock->now().addingSeconds(3600);
    gym->endDate = rig.clock->now().addingSeconds(7200);
    rig.store(gym);
    rig.show();
    EXPECT_TRUE(rig.driver->findText("Choose Calendars to Share"));
    EXPECT_FALSE(rig.driver->findText("Gym"));

    rig.choose("settings");
    rig.driver->tap(*rig.driver->find("settings-calendar-access-button"));
    settle(rig.workers, rig.actor);
    EXPECT_TRUE(rig.driver->findText("Calendar access granted. Select calendars below, then sync."));

    rig.choose("calendar");
    EXPECT_FALSE(rig.driver->findText("Choose Calendars to Share"));
    EXPECT_TRUE(rig.driver->findText("Gym")) << "the partner's lane";
}

TEST(RootViewTest, ASyncThatCreatesTheAppCalendarFillsTheUsTabsList) {
    RootViewAccessRig rig;
    rig.eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::fullAccess);
    // With the only listed calendar removed and the selection emptied, the list starts out empty.
    // The single toggle found later, and its being on, must then come from the sync.
    rig.eventStore->removeCalendar(rig.home.calendarIdentifier);
    rig.settings.setSelectedCalendarIDs({});
    rig.show();
    rig.choose("settings");
    EXPECT_TRUE(rig.driver->findText("No calendars loaded"));

    rig.driver->pullToRefresh(*rig.driver->find("settings-list"));
    settle(rig.workers, rig.actor);
    const auto toggles = rig.driver->findAll("settings-calendar-toggle");
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(rig.driver->readText(toggles.front()), "Kovalt");
    EXPECT_TRUE(rig.driver->node(toggles.front()).details().isOn.get()) << "the sync chose it";
    EXPECT_FALSE(rig.driver->findText("No calendars loaded"));
}

// The invitation ends three days and one hour from now, so the calendar has to move to another day
// and not just change tabs.
TEST(RootViewTest, AnAcceptedInvitationOpensInTheCalendarOnItsJointEvent) {
    RootViewRig rig;
    const double start = rig.clock->now().secondsSinceReferenceDate + 3 * 86400.0;
    rig.store(invitation({.id = "inv-accepted", .status = "accepted", .endDate = start + 3600}));
    rig.show();
    const auto* tabs = tabViewIn(rig.driver->topLayer().tree);
    ASSERT_TRUE(tabs);
    rig.driver->select(tabs->path, "invites");
    const auto row = rig.driver->find("invitation-row");
    ASSERT_TRUE(row);
    rig.driver->tap(*row);
    rig.driver->runUntilIdle();
    // Renders once more after the queue is drained, so the tree read below includes changes made
    // by the tap's follow-up work.
    rig.driver->runtime().render();
    EXPECT_EQ(tabViewIn(rig.driver->topLayer().tree)->details().selection.get(), "calendar");
    const ui::Node* scroller = nodeWhere(rig.driver->topLayer().tree, [](const ui::Node& node) {
        return node.details().scrollTarget.has_value();
    });
    ASSERT_TRUE(scroller);
    // The target is the invitation's ID with \"joint-\" in front, so \"inv-accepted\" becomes
    // \"joint-inv-accepted\".
    EXPECT_EQ(scroller->details().scrollTarget->id, "joint-inv-accepted");
}

} // namespace
} // namespace tandri::test_support
