/*
 * Drives the app delegate through the notification and launch callbacks and checks what it
 * answers, posts, stores and logs. A rig joins the delegate to a background sync runner, a
 * notification center for in-app notices and a main actor that runs queued work when told to.
 * Tests look at the state before and after draining that actor, which separates what the delegate
 * does at once from what it leaves to a task. Payloads are made by the CloudKit notification type
 * itself, so the delegate reads the format that type writes.
 */
#include "Tandri/App/ApplicationDelegate.h"

#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/EventKit/EventStoreError.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Notifications/BackgroundTaskScheduler.h"
#include "tests/Tandri/App/ShellRig.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;
namespace notifications = platform::notifications;
using platform::json::Json;

// Fills in a query notification and serializes it with userInfo(), so the tests don't spell out
// the payload's keys. The record name is the part that can later turn up among the seen push
// names.
Json queryPush(const std::string& recordName) {
    cloudkit::CloudNotification notification;
    notification.notificationType = cloudkit::SubscriptionType::query;
    notification.recordID = cloudkit::RecordID{recordName, {"CoupleSpace"}};
    return notification.userInfo();
}

// The trigger is a parameter apart from the payload, so a test can give a local notification the
// payload of a push and show that the trigger decides.
notifications::DeliveredNotification delivered(notifications::NotificationTrigger trigger, Json userInfo) {
    notifications::DeliveredNotification notification;
    notification.request.identifier = "n-1";
    notification.request.trigger = trigger;
    notification.request.content.userInfo = std::move(userInfo);
    return notification;
}

// The delegate over a configured runner, with the remote-change posts counted.
struct DelegateRig : ShellRig {
    // The body runs after the members below are initialized, so the runner already exists here.
    // The settings are filled in before the runner is configured with them.
    DelegateRig() {
        settings.setHasResolvedExistingICloudDataPrompt(true);
        settings.setPartnerShareOwnerID("_bo");
        runner.configure(container, settings, environment);
    }
    std::optional<notifications::NotificationPresentationOptions>
    present(const notifications::DeliveredNotification& notification) {
        // The callback writes to a local variable, so the delegate has to call it before
        // willPresent returns. An empty result means that it did not.
        std::optional<notifications::NotificationPresentationOptions> options;
        delegate->willPresent(notification, [&options](auto given) { options = given; });
        return options;
    }

    // The order of these members matters: the scheduler takes the timer, the runner takes the
    // scheduler, and the delegate takes the runner and the notices. Destruction goes the other
    // way, so the delegate and the observer are gone before what they refer to.
    platform::ManualTimer taskTimer;
    notifications::BackgroundTaskScheduler scheduler{actor, clock, taskTimer};
    KovaltBackgroundSyncRunner runner{actor, scheduler, clock};
    platform::NotificationCenter notices;
    int remoteChanges = 0;
    platform::Subscription remoteChangeObserver =
        notices.addObserver("KovaltRemoteChange", [this](const auto&) { ++remoteChanges; });
    // The share environment is asked for through a function that throws, so a test that strays
    // into accepting a share stops with an error instead of going on with a made-up environment.
    std::shared_ptr<KovaltAppDelegate> delegate = std::make_shared<KovaltAppDelegate>(
        actor, runner, notices,
        []() -> IncomingShareEnvironment& { throw std::logic_error("no share arrives in these tests"); },
        platform::CancellationToken());
};

TEST(ApplicationDelegateTest, InFrontAPushIsShownWithoutBadgeAndAnnouncedWhileALocalOneChangesNothing) {
    struct Case {
        const char* name;
        notifications::NotificationTrigger trigger;
        Json userInfo;
        notifications::NotificationPresentationOptions options;
        int remoteChanges;
        std::vector<std::string> seen;
    };
    // The first and last rows carry the same payload and differ in trigger alone, so the differing
    // options, post and seen name come from the trigger. The database push has no record name: it
    // is still announced once, but leaves nothing in the seen list.
    const Case cases[] = {
        {"comment push",
         notifications::NotificationTrigger::push,
         queryPush("comment-1"),
         {true, true, true, false},
         1,
         {"comment-1"}},
        {"database push",
         notifications::NotificationTrigger::push,
         cloudkit::CloudNotification{}.userInfo(),
         {true, true, true, false},
         1,
         {}},
        {"local notification",
         notifications::NotificationTrigger::none,
         queryPush("comment-1"),
         {true, true, true, true},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DelegateRig rig;
        EXPECT_EQ(rig.present(delivered(c.trigger, c.userInfo)), c.options);
        // Read before the actor is drained, so the post must happen within willPresent itself.
        EXPECT_EQ(rig.remoteChanges, c.remoteChanges);
        // The record name is kept in a main-actor task, after the completion.
        EXPECT_TRUE(rig.settings.seenPushRecordNames().get().empty());
        rig.actor.runUntilIdle();
        EXPECT_EQ(rig.settings.seenPushRecordNames().get(), c.seen);
        // Showing a notification announces a change but begins no background sync run.
        EXPECT_EQ(rig.runsBegun(), 0);
    }
}

TEST(ApplicationDelegateTest, AResponseToAPushCompletesAfterKeepingItsRecordNameAndToALocalOneAtOnce) {
    for (const auto trigger :
         {notifications::NotificationTrigger::push, notifications::NotificationTrigger::none}) {
        DelegateRig rig;
        const bool push = trigger == notifications::NotificationTrigger::push;
        bool completed = false;
        rig.delegate->didReceive({delivered(trigger, queryPush("nudge:invitation:inv-1"))},
                                 [&completed] { completed = true; });
        // Checked before the actor runs. For a push the completion must still be outstanding,
        // because it follows the task that stores the record name; for a local notification it has
        // already been called.
        EXPECT_EQ(completed, !push);
        rig.actor.runUntilIdle();
        EXPECT_TRUE(completed);
        EXPECT_EQ(rig.settings.seenPushRecordNames().get().size(), push ? 1u : 0u);
        // Unlike a push shown in front, a response posts no remote change.
        EXPECT_EQ(rig.remoteChanges, 0);
    }
}

TEST(ApplicationDelegateTest, ABackgroundPushAnswersWithWhatItsSyncCameTo) {
    using Result = notifications::BackgroundFetchResult;
    struct Case {
        const char* name;
        std::function<void(DelegateRig&)> arrange;
        Result result;
        long runs;
    };
    // Each row arranges the rig so that the sync ends differently. A phase of syncing keeps a run
    // from starting, so the answer is noData with 0 runs. A failed sync still counts as 1 run,
    // since it began before it broke.
    const Case cases[] = {
        {"the sync finished", [](DelegateRig&) {}, Result::newData, 1},
        {"a sync runs elsewhere", [](DelegateRig& rig) { rig.settings.setSyncPhase(SyncPhase::syncing); },
         Result::noData, 0},
        {"the sync failed",
         [](DelegateRig& rig) {
             // With no calendar selected and the next calendar save set to fail, the run meets the
             // error while it is under way.
             rig.settings.setSelectedCalendarIDs({});
             rig.eventStore->failNext(
                 platform::eventkit::StoreOperation::saveCalendar,
                 platform::eventkit::EventStoreError(platform::eventkit::EventStoreErrorCode::writeFailed));
         },
         Result::failed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DelegateRig rig;
        // Launching comes first because it registers the refresh handler, and the row's
        // arrangement is applied on top of a launched app.
        rig.delegate->didFinishLaunching(*rig.center);
        c.arrange(rig);
        std::optional<Result> result;
        rig.delegate->didReceiveRemoteNotification(cloudkit::CloudNotification{}.userInfo(),
                                                   [&result](Result given) { result = given; });
        // The answer has to wait for the sync, so nothing may arrive before the actor runs.
        EXPECT_FALSE(result);
        rig.actor.runUntilIdle();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rig.runsBegun(), c.runs);
        // One refresh request is pending whatever the outcome, so a skipped or failed sync doesn't
        // end the background refreshes.
        EXPECT_EQ(rig.scheduler.pendingTaskRequests().size(), 1u);
    }
}

TEST(ApplicationDelegateTest, LaunchingMakesTheDelegateTheCentresAndRegistersTheRefreshHandler) {
    DelegateRig rig;
    EXPECT_TRUE(rig.delegate->didFinishLaunching(*rig.center));
    rig.center->requestAuthorization({});
    // With the scene active, the center hands the push to its delegate for presentation. The
    // single remote change counted below therefore proves that launching installed the delegate.
    rig.center->setSceneActive(true);
    rig.center->presentRemoteNotification(
        {"push-1", {.title = "Bo commented"}, notifications::NotificationTrigger::push});
    rig.actor.runUntilIdle();
    EXPECT_EQ(rig.remoteChanges, 1);
    rig.delegate->didRegisterForRemoteNotifications("token");
    rig.delegate->didFailToRegisterForRemoteNotifications("signed out");
    // The whole log is compared, so the device token must not appear in it, while the failure's
    // reason must.
    EXPECT_EQ(rig.consoleLines(),
              (std::vector<std::string>{"Kovalt registered for remote notifications",
                                        "Kovalt failed to register for remote notifications: "
                                        "signed out"}));
}

} // namespace
} // namespace tandri::test_support
