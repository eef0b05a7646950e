/*
 * Checks that join waits for the children and passes on the first failure. Promises fix the order
 * in which the two failing children act, so nothing depends on timing.
 */
#include "Platform/Foundation/TaskScope.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

TEST(TaskScopeTest, JoinWaitsForEveryChild) {
    std::atomic<int> finished = 0;
    TaskScope scope;
    for (int child = 0; child < 4; ++child)
        scope.start([&](const CancellationToken&) { ++finished; });
    scope.join();
    EXPECT_EQ(finished, 4);
}

TEST(TaskScopeTest, FirstFailureCancelsTheOthersAndIsRethrown) {
    std::promise<void> waiting;
    std::atomic<bool> sawCancellation = false;
    TaskScope scope;
    scope.start([&](const CancellationToken& token) {
        std::promise<void> cancelled;
        // Registered before waiting is fulfilled, so the other child cannot fail until this one
        // can hear of it. This child gets past its wait just through cancellation, so its own
        // exception comes second and must not replace "first".
        token.onCancel([&] { cancelled.set_value(); });
        waiting.set_value();
        cancelled.get_future().wait();
        sawCancellation = token.isCancelled();
        throw std::runtime_error("second");
    });
    scope.start([&](const CancellationToken&) {
        waiting.get_future().wait();
        throw std::runtime_error("first");
    });
    try {
        scope.join();
        FAIL() << "join returned";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "first");
    }
    EXPECT_TRUE(sawCancellation);
}

} // namespace
} // namespace platform
