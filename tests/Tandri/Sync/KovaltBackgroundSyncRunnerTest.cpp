/*
 * Tests the runner that performs syncs for background refresh tasks: when it runs or refuses, what
 * completion a task gets, when the next refresh is requested and which push record names are
 * remembered. RunnerRig queues the actor's work until a test calls runUntilIdle, so a test can act
 * between handing over a task and its run. Time moves only through the rig's clock and timers.
 * Most cases build a fresh rig, arrange settings, call the runner and then read settings,
 * scheduler, journal or console.
 */
#include "Tandri/Sync/KovaltBackgroundSyncRunner.h"

#include "Platform/CloudKit/CloudNotification.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/EventKit/EventStoreError.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Notifications/BackgroundTaskScheduler.h"
#include "Tandri/Sync/RequestSync.h"
#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandri::test_support {
namespace {

using platform::json::Json;
using platform::notifications::AppRefreshTask;
using platform::notifications::AppRefreshTaskRequest;
using platform::notifications::BackgroundTask;
namespace cloudkit = platform::cloudkit;

const std::string refresh = "app.tandri.Tandri.refresh";

// The runner on a main actor run by hand, with a task scheduler whose expiry
// timers fire when the test says. Configured, with the existing-data prompt
// resolved, unless a case says otherwise.
struct RunnerRig : SyncEntryRig {
    // Manual mode leaves queued work waiting, which lets a test expire a task before its sync
    // starts.
    RunnerRig() {
        actor.setManualMode(true);
        settings.setHasResolvedExistingICloudDataPrompt(true);
    }
    // Kept out of the constructor so that cases can exercise a runner that has not been configured
    // yet.
    void configure() { runner.configure(container, settings, environment); }
    // The calendar store refuses to make the app's calendar the run needs.
    void failTheNextRun() {
        // Both steps are needed: with no calendar selected the run has to create one, and the
        // injected error makes that save fail.
        settings.setSelectedCalendarIDs({});
        eventStore->failNext(
            platform::eventkit::StoreOperation::saveCalendar,
            platform::eventkit::EventStoreError(platform::eventkit::EventStoreErrorCode::writeFailed));
    }
    std::vector<std::string> consoleLines() const { return console->messages(platform::consoleCategory); }

    // Declaration order matters here. The scheduler is built from the actor and this timer, and
    // the runner from the actor and the scheduler, so each must be declared after what it uses and
    // is destroyed before it.
    platform::MainActor actor;
    platform::ManualTimer taskTimer;
    platform::notifications::BackgroundTaskScheduler scheduler{actor, clock, taskTimer};
    KovaltBackgroundSyncRunner runner{actor, scheduler, clock};
    std::shared_ptr<platform::CapturingLogSink> console = std::make_shared<platform::CapturingLogSink>();
    // Declared after the sink it attaches, so it is destroyed first.
    platform::LogSinkAttachment consoleAttachment{console};
};

TEST(KovaltBackgroundSyncRunnerTest, TheSharedRunnerIsOneInstanceInstalledForTheSceneDelegate) {
    KovaltBackgroundSyncRunner& runner = KovaltBackgroundSyncRunner::shared();
    EXPECT_EQ(&KovaltBackgroundSyncRunner::shared(), &runner);
    // Compares addresses: the scheduling hook must hold this very runner, not an equal one.
    EXPECT_EQ(BackgroundSyncScheduling::shared().get(), &runner);
    EXPECT_EQ(KovaltBackgroundSyncRunner::taskIdentifier(), refresh);
}

TEST(KovaltBackgroundSyncRunnerTest, RunStartsASyncOnlyWhenConfiguredIdleAndEverPairedOrSynced) {
    struct Case {
        const char* name;
        // Returns the gate hold, if the case takes one, so that the caller can keep it alive while
        // the runner is asked to run.
        std::function<std::optional<SyncGate::Hold>(RunnerRig&)> arrange;
        bool configured;
        bool runs;
    };
    const auto unresolved = [](RunnerRig& test) {
        test.settings.setHasResolvedExistingICloudDataPrompt(false);
    };
    const auto nothing = [](RunnerRig&) -> std::optional<SyncGate::Hold> { return std::nullopt; };
    // Adapts an arrangement without a hold to the signature of the table. The function is captured
    // by value because the returned lambda outlives this call.
    const auto with = [](std::function<void(RunnerRig&)> arrange) {
        return [arrange](RunnerRig& test) -> std::optional<SyncGate::Hold> {
            arrange(test);
            return std::nullopt;
        };
    };
    const Case cases[] = {
        {"before configure", nothing, false, false},
        {"configured", nothing, true, true},
        {"while a sync runs elsewhere",
         with([](RunnerRig& test) { test.settings.setSyncPhase(SyncPhase::syncing); }), true, false},
        {"after a failed sync", with([](RunnerRig& test) { test.settings.setSyncPhase(SyncPhase::failed); }),
         true, true},
        {"while another entry holds the gate", [](RunnerRig& test) { return test.gate.tryAcquire(); }, true,
         false},
        {"fresh state, prompt unresolved", with(unresolved), true, false},
        {"prompt unresolved, synced before", with([&](RunnerRig& test) {
             // Any recorded sync time is enough to let the run start, even while the prompt is
             // still unresolved.
             unresolved(test);
             test.settings.setLastSyncAt(test.clock->now());
         }),
         true, true},
        {"prompt unresolved, one participant", with([&](RunnerRig& test) {
             // One ID that is not blank suffices; the blank one beside it is ignored.
             unresolved(test);
             test.settings.setOutgoingShareParticipantIDs({" ", "_bob"});
         }),
         true, true},
        {"prompt unresolved, blank participants only", with([&](RunnerRig& test) {
             // Blank IDs do not count as a participant here, whereas scheduleNext accepts them as
             // a record of pairing.
             unresolved(test);
             test.settings.setOutgoingShareParticipantIDs({" ", ""});
         }),
         true, false},
        {"prompt unresolved, a blank partner", with([&](RunnerRig& test) {
             unresolved(test);
             test.settings.setPartnerShareOwnerID("  ");
         }),
         true, false},
        {"prompt unresolved, pairing started", with([&](RunnerRig& test) {
             unresolved(test);
             test.settings.setHasStartedPairing(true);
         }),
         true, true},
    };
    for (const Case& c : cases) {
        RunnerRig test;
        if (c.configured)
            test.configure();
        // Must stay a named variable: dropping the hold at once would free the gate before run is
        // called.
        const auto hold = c.arrange(test);
        const BackgroundSyncOutcome outcome = test.runner.run();
        // Any outcome but notRun counts as started, so a run that ends in failure would still
        // satisfy this; the next check confirms that a sync really began.
        EXPECT_EQ(outcome != BackgroundSyncOutcome::notRun, c.runs) << c.name;
        EXPECT_EQ(test.runsBegun(), c.runs ? 1 : 0) << c.name;
        EXPECT_FALSE(test.runner.isRunning()) << c.name;
    }
}

// Only a finished run is a success: a failed or cancelled one, or none, is
// not reported as done work.
TEST(KovaltBackgroundSyncRunnerTest, AHandledTaskSucceedsOnlyWhenItsSyncFinished) {
    struct Case {
        const char* name;
        std::function<void(RunnerRig&)> arrange;
        // Expires the task after handle has queued the run but before the actor gets to it.
        bool expiresBeforeItRuns;
        SyncPhase phase;
        bool success;
    };
    const Case cases[] = {
        {"finished", [](RunnerRig& test) { test.settings.setICloudSharingEnabled(false); }, false,
         SyncPhase::idle, true},
        {"failed", [](RunnerRig& test) { test.failTheNextRun(); }, false, SyncPhase::failed, false},
        {"cancelled by the expiry", {}, true, SyncPhase::idle, false},
        {"not run: a sync runs elsewhere",
         [](RunnerRig& test) { test.settings.setSyncPhase(SyncPhase::syncing); }, false, SyncPhase::syncing,
         false},
    };
    for (const Case& c : cases) {
        RunnerRig test;
        test.configure();
        // The expiry case has no arrangement, and calling an empty std::function throws.
        if (c.arrange)
            c.arrange(test);
        const auto task = std::make_shared<AppRefreshTask>(refresh);
        // Merely queues the sync on the actor, so the task must still be open right afterwards.
        test.runner.handle(task);
        EXPECT_EQ(task->completion(), std::nullopt) << c.name << ": completed before its run";
        if (c.expiresBeforeItRuns) {
            EXPECT_TRUE(task->expire()) << c.name;
        }
        test.actor.runUntilIdle();
        // The completion is optional, and an empty one is unequal to false. This therefore also
        // proves that the task was completed, not just that it did not succeed.
        EXPECT_EQ(task->completion(), c.success) << c.name;
        // A cancelled run returns to idle, while a failed one leaves the failed phase behind.
        EXPECT_EQ(test.settings.syncPhase().get(), c.phase) << c.name;
        EXPECT_FALSE(test.runner.isRunning()) << c.name;
    }
}

// The sync sets its phase to idle before the runner has let go, so an observer of that change can
// ask for another sync while the first call is still on the stack.
TEST(KovaltBackgroundSyncRunnerTest, ARunAskedForInsideTheRunnersSyncIsRefused) {
    RunnerRig test;
    test.configure();
    test.settings.setICloudSharingEnabled(false);
    std::vector<BackgroundSyncOutcome> nestedRuns;
    bool runningSeen = false;
    const auto askAgainWhenIdle = test.settings.syncPhase().observe([&](SyncPhase phase) {
        // Reacts to the first idle phase only; otherwise a nested run that did start would set off
        // further ones without end.
        if (phase != SyncPhase::idle || !nestedRuns.empty())
            return;
        runningSeen = test.runner.isRunning();
        // Two ways in are tried, the runner itself and requestSync. The first must answer notRun,
        // and the count of one begun run below shows that the second was refused too.
        nestedRuns.push_back(test.runner.run());
        requestSync(test.environment, test.settings, test.context());
    });
    EXPECT_EQ(test.runner.run(), BackgroundSyncOutcome::finished);
    EXPECT_TRUE(runningSeen);
    EXPECT_EQ(nestedRuns, std::vector<BackgroundSyncOutcome>{BackgroundSyncOutcome::notRun});
    EXPECT_EQ(test.runsBegun(), 1);
    // The refused attempts must not leave the runner marked as running or the gate taken.
    EXPECT_FALSE(test.runner.isRunning());
    EXPECT_FALSE(test.gate.isHeld());
}

// Here the mere presence of a participant or partner entry counts, blank or not. Without any such
// record, or before configure, nothing is requested.
TEST(KovaltBackgroundSyncRunnerTest, ScheduleNextAsksForARefreshInFifteenMinutesWhilePairingIsRecorded) {
    struct Case {
        const char* name;
        std::function<void(RunnerRig&)> arrange;
        bool configured;
        bool requests;
    };
    const Case cases[] = {
        {"before configure", [](RunnerRig& test) { test.settings.setHasStartedPairing(true); }, false, false},
        {"nothing recorded", {}, true, false},
        {"pairing started", [](RunnerRig& test) { test.settings.setHasStartedPairing(true); }, true, true},
        {"one outgoing participant, blank too",
         [](RunnerRig& test) { test.settings.setOutgoingShareParticipantIDs({" "}); }, true, true},
        {"a blank partner", [](RunnerRig& test) { test.settings.setPartnerShareOwnerID(" "); }, true, true},
    };
    for (const Case& c : cases) {
        RunnerRig test;
        // The scheduler refuses a request whose identifier has no handler, which would show up as
        // a console line instead of a pending request.
        test.runner.registerLaunchHandler();
        if (c.configured)
            test.configure();
        if (c.arrange)
            c.arrange(test);
        test.runner.scheduleNext();
        // 900 seconds are the fifteen minutes, counted from the rig's clock, which does not move
        // between the request and this check.
        const std::vector<AppRefreshTaskRequest> expected =
            c.requests ? std::vector<AppRefreshTaskRequest>{{refresh, test.clock->now().addingSeconds(900)}}
                       : std::vector<AppRefreshTaskRequest>{};
        EXPECT_EQ(test.scheduler.pendingTaskRequests(), expected) << c.name;
        EXPECT_TRUE(test.consoleLines().empty()) << c.name;
    }
}

TEST(KovaltBackgroundSyncRunnerTest, ARefusedRequestIsOneConsoleLine) {
    RunnerRig test;
    test.configure();
    test.settings.setHasStartedPairing(true);
    // No launch handler was registered, so the submission fails; the runner reports that on the
    // console and does not throw.
    test.runner.scheduleNext();
    EXPECT_EQ(test.consoleLines(), std::vector<std::string>{"Kovalt BGAppRefresh submit failed: no launch "
                                                            "handler is registered for " +
                                                            refresh});
}

TEST(KovaltBackgroundSyncRunnerTest, TheLaunchHandlerSyncsForARefreshAndRefusesAnyOtherTask) {
    RunnerRig test;
    test.runner.registerLaunchHandler();
    test.configure();
    test.settings.setHasStartedPairing(true);
    test.settings.setICloudSharingEnabled(false);

    // Carries the right identifier but the plain task type, so it is the type that gets it
    // refused.
    const auto other = std::make_shared<BackgroundTask>(refresh);
    test.runner.launch(other);
    test.actor.runUntilIdle();
    // Completed as unsuccessful rather than left open, and without starting a sync.
    EXPECT_EQ(other->completion(), false);
    EXPECT_EQ(test.runsBegun(), 0);

    test.runner.scheduleNext();
    // Moves the clock exactly to the earliest begin time of the request, which makes it due.
    test.clock->advance(900);
    const auto launched = test.scheduler.launchDueTasks();
    ASSERT_EQ(launched.size(), 1u);
    test.actor.runUntilIdle();
    EXPECT_EQ(launched[0]->completion(), true);
    EXPECT_EQ(test.runsBegun(), 1);
    // The clock still stands at the launch time, so the new request lies 900 seconds after it,
    // 1800 after the first scheduling.
    EXPECT_EQ(test.scheduler.pendingTaskRequests(),
              (std::vector<AppRefreshTaskRequest>{{refresh, test.clock->now().addingSeconds(900)}}))
        << "the next refresh is asked for when one starts";
}

// The main thread is blocked in the member-ID fetch when the task's time runs
// out; the expiry, on the timer thread, must reach that call through the token.
TEST(KovaltBackgroundSyncRunnerTest, AnExpiryDuringAHeldCloudCallCancelsTheRun) {
    RunnerRig test;
    test.runner.registerLaunchHandler();
    test.configure();
    test.settings.setCurrentMemberID("local-user");
    test.settings.setHasStartedPairing(true);
    // The fetch stays blocked until it is cancelled, which holds the run at a known point.
    test.cloud.faults().inject(
        cloudkit::Fault(cloudkit::CloudOperation::fetchUserRecordID, cloudkit::FaultKind::hang));
    test.runner.scheduleNext();
    test.clock->advance(900);
    const auto launched = test.scheduler.launchDueTasks();
    ASSERT_EQ(launched.size(), 1u);

    // A second thread is needed because runUntilIdle below blocks this one inside the fetch.
    // Waiting for the held call first makes the expiry arrive during the fetch and not before it.
    std::thread timerThread([&] {
        test.cloud.faults().waitForHeldCalls(1);
        test.taskTimer.fireAll();
    });
    test.actor.runUntilIdle();
    // Joined before the checks, since the thread uses the rig by reference.
    timerThread.join();

    EXPECT_EQ(launched[0]->completion(), false);
    // Of the three labels asked for, just the cancellation was written: the fetch never completed
    // its step and the run did not finish.
    EXPECT_EQ(test.journal->labels({"memberIDFetch", "cancelled", "finished"}),
              std::vector<std::string>{"cancelled"});
    EXPECT_EQ(test.settings.syncPhase().get(), SyncPhase::idle);
    EXPECT_FALSE(test.runner.isRunning());
    EXPECT_FALSE(test.gate.isHeld());
}

// Builds the payload of a query subscription's push that names one record, the kind whose record
// name is remembered.
Json queryPush(const std::string& recordName) {
    cloudkit::CloudNotification notification;
    notification.notificationType = cloudkit::SubscriptionType::query;
    notification.recordID = cloudkit::RecordID{recordName, {"CoupleSpace"}};
    return notification.userInfo();
}

// Numbers run from first to first + count - 1, so namesFrom(1, 200) ends with comment-200.
std::vector<std::string> namesFrom(int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i)
        names.push_back("comment-" + std::to_string(i));
    return names;
}

TEST(KovaltBackgroundSyncRunnerTest, RememberedPushesKeepTheNewest200QueryRecordNamesOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> seen;
        Json userInfo;
        bool configured;
        std::vector<std::string> after;
    };
    // With comment-0 to comment-199 stored, adding comment-200 makes 201 names, so comment-0 is
    // dropped. A known name is neither added again nor moved to the end, and payloads that are not
    // query pushes change nothing.
    const Case cases[] = {
        {"a new name goes last", {"a"}, queryPush("b"), true, {"a", "b"}},
        {"a known name keeps its place", {"a", "b"}, queryPush("a"), true, {"a", "b"}},
        {"the 201st name drops the oldest", namesFrom(0, 200), queryPush("comment-200"), true,
         namesFrom(1, 200)},
        {"a database push", {"a"}, cloudkit::CloudNotification{}.userInfo(), true, {"a"}},
        {"no cloud push", {"a"}, Json{{"aps", {{"alert", "Dinner"}}}}, true, {"a"}},
        {"before configure", {"a"}, queryPush("b"), false, {"a"}},
    };
    for (const Case& c : cases) {
        RunnerRig test;
        // Stored before configure, so the unconfigured case too starts with a name that must
        // survive untouched.
        test.settings.setSeenPushRecordNames(c.seen);
        if (c.configured)
            test.configure();
        test.runner.rememberPushRecordName(c.userInfo);
        EXPECT_EQ(test.settings.seenPushRecordNames().get(), c.after) << c.name;
    }
}

} // namespace
} // namespace tandri::test_support
