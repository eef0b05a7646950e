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

} // namespace
} // namespace tandri::test_support
