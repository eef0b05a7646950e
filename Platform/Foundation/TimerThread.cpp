/*
 * Runs callbacks on one thread in order of due time. schedule files each one in a multimap under
 * its due time and wakes the loop, which sleeps until the earliest entry is due. The mutex guards
 * the map, the ids and the stop flag, and is released while a callback runs.
 */
#include "Platform/Foundation/TimerThread.h"

#include <algorithm>

namespace platform {

namespace {
// About thirty years: far enough to mean never, near enough not to overflow.
constexpr double longestDelay = 1e9;
} // namespace

TimerThread& TimerThread::shared() {
    static TimerThread timers;
    return timers;
}

// thread_ is declared last, so the mutex, map and flag exist before loop first uses them.
TimerThread::TimerThread() : thread_([this] { loop(); }) {}

TimerThread::~TimerThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

TimerThread::TimerID TimerThread::schedule(double seconds, std::function<void()> callback) {
    // Zero, negative and NaN delays all fail the test and become 0, so they are due at once; 1e12
    // is cut to 1e9.
    const double delay = seconds > 0 ? std::min(seconds, longestDelay) : 0;
    const auto due =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(delay));
    TimerID id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        timers_.emplace(due, std::pair(id, std::move(callback)));
    }
    wake_.notify_all();
    return id;
}

bool TimerThread::cancel(TimerID id) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(timers_.begin(), timers_.end(),
                                    [id](const auto& timer) { return timer.second.first == id; });
    if (found == timers_.end())
        return false;
    timers_.erase(found);
    return true;
}

void TimerThread::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = timers_.begin();
        // A copy: a cancel during the wait may erase the timer it belongs to.
        const auto due = first->first;
        if (due > std::chrono::steady_clock::now()) {
            // Any wake restarts the loop, since an earlier timer may have come first meanwhile.
            wake_.wait_until(lock, due);
            continue;
        }
        auto callback = std::move(first->second.second);
        // Removed before it runs, so a cancel from here on returns false.
        timers_.erase(first);
        lock.unlock();
        callback();
        lock.lock();
    }
}

} // namespace platform
