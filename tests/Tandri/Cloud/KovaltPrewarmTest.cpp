/*
 * Tests a holder with a single slot for work started ahead of need. Starting puts a keyed and
 * timed task into the slot, taking hands it over and leaves the slot empty, and cancelling empties
 * the slot and cancels the token the preparation sees. The runner given to the constructor decides
 * where a preparation runs: most tests use real threads, and the last one only stores the function
 * so that it can cancel before running it.
 */
#include "Tandri/Cloud/KovaltPrewarm.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tandri {
namespace {

using platform::Date;

// Runs each preparation at once on a thread of its own, joined when the test ends.
class PreparationThreads {
public:
    // Destroying a thread that is still joinable ends the program, so each one is joined. A
    // preparation that is never released would therefore hang the test here.
    ~PreparationThreads() {
        for (auto& thread : threads_)
            thread.join();
    }
    // The returned function keeps a pointer to this object, so tests declare it before the
    // prewarm, which is then destroyed first.
    KovaltPrewarm<int>::Runner runner() {
        return [this](std::function<void(const platform::CancellationToken&)> preparation) {
            threads_.emplace_back([preparation = std::move(preparation)] {
                const platform::CancellationToken neverCancelled;
                preparation(neverCancelled);
            });
        };
    }

private:
    std::vector<std::thread> threads_;
};

TEST(KovaltPrewarmTest, AFreshEntryOfTheSameKeyIsKeptAnyOtherReplaced) {
    PreparationThreads threads;
    KovaltPrewarm<int> prewarm(threads.runner());
    // Shared ownership keeps the counter alive for preparations still running when the test's
    // locals go, since the threads are joined only after that.
    const auto runs = std::make_shared<std::atomic<int>>(0);
    const auto preparation = [runs](int value) {
        return [runs, value] {
            ++*runs;
            return value;
        };
    };
    const Date start{1000};
    prewarm.start("alice", start, preparation(1));
    // 299 seconds later the first entry is still fresh, so this preparation is never run and the
    // count stays at 1.
    prewarm.start("alice", start.addingSeconds(299), preparation(2));
    auto kept = prewarm.take();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->task.get(), 1);
    EXPECT_EQ(*runs, 1);
    EXPECT_FALSE(prewarm.take());

    prewarm.start("alice", start, preparation(1));
    // At exactly 300 seconds the entry is already too old and is replaced.
    prewarm.start("alice", start.addingSeconds(300), preparation(3));
    EXPECT_EQ(prewarm.take()->task.get(), 3);
    prewarm.start("alice", start, preparation(1));
    // The time is the same, so the different key alone causes the replacement.
    prewarm.start("bob", start, preparation(4));
    const auto replaced = prewarm.take();
    EXPECT_EQ(replaced->key, "bob");
    EXPECT_EQ(replaced->task.get(), 4);

    prewarm.start("alice", start, preparation(5));
    prewarm.cancel();
    EXPECT_FALSE(prewarm.take());
}

TEST(KovaltPrewarmTest, AnEntryServesOnlyItsKeyWithinTheFreshnessWindow) {
    // The task is left empty because freshness depends only on key and start time. From 1000 the
    // window is open at 1299.9 and closed at 1300, and another key fails even at age zero.
    const KovaltPrewarm<int>::Pending pending{"alice", Date{1000}, {}};
    EXPECT_TRUE(pending.isFreshFor("alice", Date{1299.9}));
    EXPECT_FALSE(pending.isFreshFor("alice", Date{1300}));
    EXPECT_FALSE(pending.isFreshFor("bob", Date{1000}));
}

TEST(KovaltPrewarmTest, AReplacedPreparationRunsOnWithoutBlockingAndFailuresReachTheTaker) {
    PreparationThreads threads;
    KovaltPrewarm<int> prewarm(threads.runner());
    std::promise<void> release;
    // A shared future can be copied along with the lambda that holds it, which a plain future
    // cannot.
    std::shared_future<void> released = release.get_future().share();
    const auto finished = std::make_shared<std::promise<void>>();
    prewarm.start("alice", Date{0}, [released, finished] {
        released.wait();
        finished->set_value();
        return 1;
    });
    // Returns at once although the first preparation is still waiting.
    prewarm.start("bob", Date{0}, []() -> int { throw std::runtime_error("no share"); });
    // The exception thrown on the worker thread is kept in the task and comes out at get().
    EXPECT_THROW(prewarm.take()->task.get(), std::runtime_error);
    // The replaced preparation is still waiting and must be released before the threads are
    // joined. Its finished promise then proves that it ran to its end.
    release.set_value();
    finished->get_future().wait();
}

TEST(KovaltPrewarmTest, IsPreparingUntilThePreparationHasEnded) {
    PreparationThreads threads;
    KovaltPrewarm<int> prewarm(threads.runner());
    EXPECT_FALSE(prewarm.isPreparing());
    std::promise<void> release;
    prewarm.start("alice", Date{1000}, [held = release.get_future().share()] {
        held.wait();
        return 7;
    });
    EXPECT_TRUE(prewarm.isPreparing());
    release.set_value();
    // The preparation ends on another thread some time after the release, so the test polls until
    // the flag falls.
    while (prewarm.isPreparing())
        std::this_thread::yield();
    const auto pending = prewarm.take();
    ASSERT_TRUE(pending) << "a finished preparation stays in the slot";
    EXPECT_EQ(pending->task.get(), 7);
}

TEST(KovaltPrewarmTest, CancellingEmptiesTheSlotAndCancelsThePreparationsTokenAsTheWorkersDoes) {
    const struct {
        const char* name;
        bool byWorker;
    } cases[] = {{"cancel", false}, {"worker", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CancellationToken workerToken;
        std::function<void(const platform::CancellationToken&)> held;
        // Only stores the preparation. Nothing runs until held is called below, so the
        // cancellation surely comes first.
        KovaltPrewarm<bool> prewarm([&](auto preparation) { held = std::move(preparation); });
        prewarm.start("alice", Date{0},
                      [](const platform::CancellationToken& token) { return token.isCancelled(); });
        ASSERT_TRUE(held) << "the preparation runs on the given worker";
        // The task is kept from the returned entry because the slot is empty afterwards. take()
        // alone cancels nothing, which leaves the cancelling in that case to the worker's token.
        const auto task = c.byWorker ? prewarm.take()->task : prewarm.cancel()->task;
        EXPECT_FALSE(prewarm.take());
        if (c.byWorker)
            workerToken.cancel();
        // Runs on the test's own thread. In the "cancel" case the worker's token is untouched, so
        // the true result can only come from the prewarm's own cancellation.
        held(workerToken);
        EXPECT_TRUE(task.get());
    }
}

} // namespace
} // namespace tandri
