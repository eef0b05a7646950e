/*
 * Checks that copies of a CancellationToken act as one: cancelling through any copy runs the
 * handlers registered on all of them, once and in order, even when the cancel comes from another
 * thread.
 */
#include "Platform/Foundation/CancellationToken.h"

#include "Platform/Foundation/TimerThread.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using platform::CancellationToken;

TEST(CancellationTokenTest, CopiesShareOneStateAndHandlersRunOnce) {
    const CancellationToken token;
    const CancellationToken copy = token;
    std::vector<int> ran;
    token.onCancel([&] { ran.push_back(1); });
    copy.onCancel([&] { ran.push_back(2); });
    EXPECT_FALSE(copy.isCancelled());

    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    token.onCancel([&] { ran.push_back(3); }); // already cancelled: runs at once
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(CancellationToken::none().isCancelled());
}

// The watchdog's shape: a call blocks the test thread until the timer thread
// cancels its token.
TEST(CancellationTokenTest, TimerThreadCancelUnblocksAWaitingCall) {
    const CancellationToken token;
    std::mutex mutex;
    std::condition_variable cancelled;
    token.onCancel([&] {
        // Taking the mutex keeps the notification from landing between the waiter's check of the
        // token and its sleep, where it would be lost.
        std::lock_guard lock(mutex);
        cancelled.notify_all();
    });
    platform::TimerThread timers;
    timers.schedule(0.001, [token] { token.cancel(); });

    std::unique_lock lock(mutex);
    // The condition also covers a cancel that came before the wait began.
    cancelled.wait(lock, [&] { return token.isCancelled(); });
    EXPECT_TRUE(token.isCancelled());
}
