/*
 * Checks the order in which a timer thread runs its callbacks, the results of cancelling, and that
 * destruction drops what is pending. Callbacks record names under a mutex and the test waits on a
 * condition variable.
 */
#include "Platform/Foundation/TimerThread.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using platform::TimerThread;

namespace {
// What the timer thread ran, waited for without sleeping.
class Record {
public:
    std::function<void()> note(std::string name) {
        return [this, name] {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            changed_.notify_all();
        };
    }
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so names noted before this call are not missed.
        changed_.wait(lock, [&] { return names_.size() >= count; });
        return names_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
};
} // namespace

TEST(TimerThreadTest, RunsCallbacksInDueOrderAndCancelsPendingOnes) {
    // Declared before the timers, so the timer thread has been joined before the record its
    // callbacks use is destroyed.
    Record record;
    TimerThread timers;
    timers.schedule(0.03, record.note("late"));
    const auto cancelled = timers.schedule(0.01, record.note("cancelled"));
    timers.schedule(0.02, record.note("middle"));
    // A negative delay means due at once, so this runs first although it was scheduled last.
    const auto first = timers.schedule(-1, record.note("now"));
    EXPECT_TRUE(timers.cancel(cancelled));
    EXPECT_FALSE(timers.cancel(cancelled));

    EXPECT_EQ(record.waitFor(3), (std::vector<std::string>{"now", "middle", "late"}));
    EXPECT_FALSE(timers.cancel(first)); // already ran
    EXPECT_FALSE(timers.cancel(12345));
}

TEST(TimerThreadTest, DestructorJoinsWithoutRunningWhatIsPending) {
    bool ran = false;
    {
        TimerThread timers;
        // 1e300 seconds is far beyond a 64-bit count of nanoseconds (about 292 years), so the due
        // time must not overflow into the past.
        timers.schedule(1e300, [&] { ran = true; });
        timers.schedule(3600, [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}
