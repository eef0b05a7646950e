#include "Tandri/App/CloudCallWorkers.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tandri::test_support {
namespace {

TEST(CloudCallWorkersTest, ACallCountsAsRunningUntilItEndsAndItsContinuationIsQueuedByThen) {
    platform::MainActor actor;
    actor.setManualMode(true);
    CloudCallWorkers workers(actor);
    std::promise<void> release;
    bool continued = false;
    workers.start([held = release.get_future().share()](const platform::CancellationToken&) { held.wait(); },
                  [&continued](std::exception_ptr) { continued = true; });
    EXPECT_TRUE(workers.hasRunningCalls());
    EXPECT_FALSE(actor.hasReadyWork());

    release.set_value();
    while (workers.hasRunningCalls())
        std::this_thread::yield();
    EXPECT_TRUE(actor.hasReadyWork()) << "the continuation is queued before the call stops counting";
    actor.runUntilIdle();
    EXPECT_TRUE(continued);
}

TEST(CloudCallWorkersTest, PendingWorkLastsUntilTheContinuationRanAndUntilEveryCopyOfATokenIsGone) {
    platform::MainActor actor;
    actor.setManualMode(true);
    CloudCallWorkers workers(actor);
    std::promise<void> release;
    workers.start([held = release.get_future().share()](const platform::CancellationToken&) { held.wait(); },
                  [](std::exception_ptr) {});
    auto prepared = workers.pendingWork().begin();
    auto copy = prepared;
    release.set_value();
    workers.join();
    EXPECT_FALSE(workers.pendingWork().isIdle()) << "the continuation has not run yet";
    actor.runUntilIdle();
    prepared.reset();
    EXPECT_FALSE(workers.pendingWork().isIdle()) << "a copy of a token keeps its work pending";
    copy.reset();
    EXPECT_TRUE(workers.pendingWork().isIdle());
}

} // namespace
} // namespace tandri::test_support
