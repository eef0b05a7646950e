/*
 * Checks the workers that run cloud calls off the main actor and bring their results back to it. A
 * call runs on another thread, and its continuation or reply is queued on the actor, where it
 * waits until the test drains it. Promises hold a call at a known point, so the tests need no
 * sleeps. Between them they cover when work counts as running or pending, where values and errors
 * go, and what stopping does to a call under way.
 */
#include "Tandri/App/CloudCallWorkers.h"

#include "Platform/Foundation/Logger.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tandri::test_support {
namespace {

TEST(CloudCallWorkersTest, ACallCountsAsRunningUntilItEndsAndItsContinuationIsQueuedByThen) {
    platform::MainActor actor;
    // In manual mode queued work stays put until runUntilIdle(), so the test can look at the queue
    // before the continuation runs.
    actor.setManualMode(true);
    CloudCallWorkers workers(actor);
    std::promise<void> release;
    bool continued = false;
    // share() turns the move-only future into a copyable one, so the lambda that captures it can
    // be copied too.
    workers.start([held = release.get_future().share()](const platform::CancellationToken&) { held.wait(); },
                  [&continued] { continued = true; });
    EXPECT_TRUE(workers.hasRunningCalls());
    EXPECT_FALSE(actor.hasReadyWork());

    release.set_value();
    // Spins on the count instead of joining, to look at the queue as soon as the call stops
    // counting. If the count fell first, a caller could see no running calls and an empty queue,
    // and take the work for finished.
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
                  [] {});
    // Pending work can also be begun by hand. This token and its copy stand for work other than
    // the call, and both must be gone before the state is idle.
    auto prepared = workers.pendingWork().begin();
    auto copy = prepared;
    release.set_value();
    // Joining waits for the call but not for its continuation, which still sits in the actor's
    // queue.
    workers.join();
    EXPECT_FALSE(workers.pendingWork().isIdle()) << "the continuation has not run yet";
    actor.runUntilIdle();
    prepared.reset();
    EXPECT_FALSE(workers.pendingWork().isIdle()) << "a copy of a token keeps its work pending";
    copy.reset();
    EXPECT_TRUE(workers.pendingWork().isIdle());
}

TEST(CloudCallWorkersTest, AReplyHearsTheWorksValueOrErrorAndAnErrorNoReplyHearsIsLogged) {
    const auto log = std::make_shared<platform::CapturingLogSink>();
    const platform::LogSinkAttachment attached(log);
    platform::MainActor actor;
    actor.setManualMode(true);
    CloudCallWorkers workers(actor);
    const auto fails = [](const platform::CancellationToken&) -> int { throw std::runtime_error("offline"); };
    const auto answers = [](const platform::CancellationToken&) { return 7; };

    std::optional<std::string> heardError;
    std::optional<int> heardValue;
    workers.start(fails, [&](const CallResult<int>& result) {
        // Inside a lambda a failed ASSERT leaves the lambda only; the checks after the join then
        // fail because heardError was not set.
        ASSERT_FALSE(result);
        withException(result.error(), [&](const std::exception& error) { heardError = error.what(); });
    });
    workers.start(answers, [&](const CallResult<int>& result) { heardValue = result.value(); });
    bool valueReplyRan = false;
    // This reply takes a plain value and so has no way to hear an error. The failure goes to the
    // log instead, as it does for the next call, which has no reply.
    workers.start(fails, [&](int) { valueReplyRan = true; });
    workers.start([](const platform::CancellationToken&) { throw std::runtime_error("nobody waits"); });
    workers.join();
    actor.runUntilIdle();

    EXPECT_EQ(heardError, "offline");
    EXPECT_EQ(heardValue, 7);
    EXPECT_FALSE(valueReplyRan) << "a reply that takes the value runs only after a success";
    EXPECT_TRUE(log->contains("cloud call failed: offline"));
    EXPECT_TRUE(log->contains("cloud call failed: nobody waits"));
}

TEST(CloudCallWorkersTest, QuittingWhileACallRunsCancelsItJoinsItAndRunsNoReplyAfter) {
    platform::MainActor actor;
    actor.setManualMode(true);
    CloudCallWorkers workers(actor);
    std::promise<void> started;
    std::atomic<bool> ended = false;
    bool replied = false;
    workers.start(
        [&](const platform::CancellationToken& token) {
            // Shared with the cancel callback, so the promise lives as long as the callback does,
            // even once the call has returned.
            const auto cancelled = std::make_shared<std::promise<void>>();
            token.onCancel([cancelled] { cancelled->set_value(); });
            // Signalled after the callback is registered, so the stop below finds a call that is
            // already waiting to be cancelled.
            started.set_value();
            cancelled->get_future().wait();
            ended = true;
            return token.isCancelled();
        },
        [&](bool) { replied = true; });
    started.get_future().wait();

    workers.stop();
    // The call sets this flag after it sees the cancellation, so a stop() that returned without
    // waiting could find it still false.
    EXPECT_TRUE(ended) << "quitting returns once the call has ended";
    EXPECT_FALSE(workers.hasRunningCalls());
    actor.runUntilIdle();
    EXPECT_FALSE(replied);

    // A start after the stop is dropped: join() reports that there was nothing to wait for, and
    // the reply stays silent.
    workers.start([](const platform::CancellationToken&) { return true; }, [&](bool) { replied = true; });
    EXPECT_FALSE(workers.join()) << "nothing starts after the quit";
    actor.runUntilIdle();
    EXPECT_FALSE(replied);
}

} // namespace
} // namespace tandri::test_support
