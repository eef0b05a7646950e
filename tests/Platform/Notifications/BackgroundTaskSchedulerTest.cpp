#include "Platform/Notifications/BackgroundTaskScheduler.h"

#include "Platform/Notifications/BackgroundTaskSchedulerError.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::notifications;

namespace {

const std::string refresh = "app.tandri.Tandri.refresh";

class BackgroundTaskSchedulerTest : public ::testing::Test {
protected:
    BackgroundTaskSchedulerTest() {
        actor.setManualMode(true);
        scheduler.registerLaunchHandler(refresh, [this](std::shared_ptr<BackgroundTask> task) {
            launchedOnMainThread.push_back(actor.isOnMainThread());
            launched.push_back(task);
        });
    }
    Date at(double seconds) const { return Date{seconds}; }

    MainActor actor;
    ManualTimer timer;
    BackgroundTaskScheduler scheduler{actor, actor.manualClock(), timer};
    std::vector<std::shared_ptr<BackgroundTask>> launched;
    std::vector<bool> launchedOnMainThread;
};

TEST_F(BackgroundTaskSchedulerTest, SubmitNeedsARegisteredHandlerAndReplacesThePendingRequest) {
    EXPECT_FALSE(scheduler.registerLaunchHandler(refresh, [](auto) {}));
    try {
        scheduler.submit({"app.tandri.Tandri.other", std::nullopt});
        FAIL() << "an unregistered identifier was taken";
    } catch (const BackgroundTaskSchedulerError& error) {
        EXPECT_EQ(error.code(), BackgroundTaskSchedulerErrorCode::notPermitted);
    }
    scheduler.submit({refresh, at(100)});
    scheduler.submit({refresh, at(900)});
    EXPECT_EQ(scheduler.pendingTaskRequests(), (std::vector<AppRefreshTaskRequest>{{refresh, at(900)}}));
    scheduler.cancel(refresh);
    EXPECT_TRUE(scheduler.pendingTaskRequests().empty());
}

TEST_F(BackgroundTaskSchedulerTest, ADueRequestLaunchesOnceOnTheMainActorOnlyInTheBackground) {
    scheduler.submit({refresh, at(60)});
    EXPECT_TRUE(scheduler.launchDueTasks().empty()) << "launched before its earliest begin";

    actor.manualClock()->set(at(60));
    scheduler.setInBackground(false);
    EXPECT_TRUE(scheduler.launchDueTasks().empty()) << "launched while in front";

    scheduler.setInBackground(true);
    const auto tasks = scheduler.launchDueTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_NE(dynamic_cast<AppRefreshTask*>(tasks[0].get()), nullptr);
    EXPECT_TRUE(launched.empty()) << "the handler ran before the main actor did";
    actor.runUntilIdle();
    ASSERT_EQ(launched, tasks);
    EXPECT_EQ(launchedOnMainThread, std::vector<bool>{true});
    EXPECT_TRUE(scheduler.pendingTaskRequests().empty());
    EXPECT_TRUE(scheduler.launchDueTasks().empty());
}

TEST_F(BackgroundTaskSchedulerTest, RepeatedChecksLaunchWhenTheVirtualClockReachesTheBegin) {
    scheduler.submit({refresh, at(5)});
    scheduler.startLaunching(1);
    actor.advance(4);
    EXPECT_TRUE(launched.empty());
    actor.advance(1);
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(BackgroundTaskSchedulerTest, AnUnfinishedTaskExpiresAfterThirtySecondsAndACompletedOneNever) {
    scheduler.submit({refresh, std::nullopt});
    const auto task = scheduler.launchDueTasks().at(0);
    actor.runUntilIdle();
    int expirations = 0;
    task->setExpirationHandler([&] { ++expirations; });
    EXPECT_EQ(timer.pendingDelays(), std::vector<double>{30});
    timer.fireAll();
    EXPECT_EQ(expirations, 1);
    EXPECT_FALSE(task->expire()) << "expired twice";
    task->setTaskCompleted(false);
    task->setTaskCompleted(true);
    EXPECT_EQ(task->completion(), false);

    scheduler.submit({refresh, std::nullopt});
    const auto finished = scheduler.launchDueTasks().at(0);
    finished->setExpirationHandler([&] { ++expirations; });
    finished->setTaskCompleted(true);
    EXPECT_TRUE(timer.pendingDelays().empty()) << "completion left the expiry timer running";
    EXPECT_FALSE(finished->expire());
    EXPECT_EQ(expirations, 1);
    EXPECT_EQ(finished->completion(), true);
}

} // namespace
