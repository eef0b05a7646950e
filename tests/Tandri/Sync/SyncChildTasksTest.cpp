/*
 * Pins down how child tasks share a run's cancellation: each task gets a token of its own, which
 * the run's token reaches, while a failure stays inside its task until take() rethrows it.
 */
#include "Tandri/Sync/SyncChildTasks.h"

#include "Platform/CloudKit/CloudError.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tandri::test_support {
namespace {

using platform::CancellationToken;

TEST(SyncChildTasksTest, AFailureSurfacesWhenTakenAndCancelsNoSibling) {
    CancellationToken run;
    SyncChildTasks tasks(run);
    const auto failing =
        tasks.start<int>([](const CancellationToken&) -> int { throw std::runtime_error("gone"); });
    const auto sibling =
        tasks.start<bool>([](const CancellationToken& token) { return token.isCancelled(); });
    // The sibling's body returns its own token's state, so false means the error thrown next to it
    // did not cancel it.
    EXPECT_FALSE(sibling->take());
    EXPECT_THROW(failing->take(), std::runtime_error);
}

TEST(SyncChildTasksTest, EveryWayOutCancelsOnlyTheUntakenOnes) {
    CancellationToken run;
    SyncChildTasks tasks(run);
    const auto taken = tasks.start<int>([](const CancellationToken&) { return 1; });
    const auto untaken = tasks.start<int>([](const CancellationToken&) { return 2; });
    taken->take();
    tasks.cancelAndJoinUntaken();
    EXPECT_FALSE(taken->token().isCancelled());
    EXPECT_TRUE(untaken->token().isCancelled());
}

TEST(SyncChildTasksTest, TheRunsCancellationReachesEveryRead) {
    CancellationToken run;
    SyncChildTasks tasks(run);
    const auto read = tasks.start<int>([](const CancellationToken&) { return 1; });
    // Cancelled after start(), so the task's token has to follow the run's token later on, not
    // just copy its state at the start.
    run.cancel();
    EXPECT_TRUE(read->token().isCancelled());
}

} // namespace
} // namespace tandri::test_support
