/*
 * Runs posted jobs one at a time on whichever thread drives it, through run in real mode or
 * runUntilIdle and advance in tests. Ready jobs wait in a queue and delayed ones in a map ordered
 * by due time, from which runOneLocked moves them once due. One mutex guards the queues and flags,
 * and it is released while a job runs. Methods ending in Locked expect the caller to hold it.
 */
#include "Platform/Foundation/MainActor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace platform {

MainActor& MainActor::shared() {
    static MainActor actor;
    return actor;
}

MainActor::MainActor() = default;
MainActor::~MainActor() = default;

double MainActor::nowLocked() const {
    if (manual_)
        return virtualClock_->now().secondsSinceReferenceDate;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MainActor::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void MainActor::postAfter(double seconds, Job job) {
    {
        std::lock_guard lock(mutex_);
        // NaN fails the comparison, so it becomes 0 just as a negative delay does.
        const double delay = seconds > 0 ? seconds : 0;
        // The sequence number breaks ties, so two jobs due at the same instant run in posting
        // order.
        delayed_.emplace(std::pair(nowLocked() + delay, nextSequence_++), std::move(job));
    }
    wake_.notify_all();
}

bool MainActor::runOneLocked(std::unique_lock<std::mutex>& lock) {
    const double now = nowLocked();
    // Due jobs join the back of the queue, behind those already ready, earliest due time first.
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
        ready_.push_back(std::move(delayed_.begin()->second));
        delayed_.erase(delayed_.begin());
    }
    if (ready_.empty())
        return false;
    Job job = std::move(ready_.front());
    ready_.pop_front();
    // The job runs unlocked so that it can post more work or call stop; the lock is held again on
    // return, as the callers' loops need.
    lock.unlock();
    job();
    lock.lock();
    return true;
}

void MainActor::runUntilIdleLocked(std::unique_lock<std::mutex>& lock) {
    mainThread_ = std::this_thread::get_id();
    while (runOneLocked(lock)) {
    }
}

void MainActor::run() {
    std::unique_lock lock(mutex_);
    mainThread_ = std::this_thread::get_id();
    while (!stopping_) {
        if (runOneLocked(lock))
            continue;
        if (delayed_.empty() || manual_) {
            // There is no timeout here: either nothing is delayed, or the virtual clock does not
            // advance by waiting. A spurious wake only repeats the loop.
            wake_.wait(lock);
        } else {
            // Capped so a far-off due time never overflows the wait.
            const double wait = std::min(delayed_.begin()->first.first - nowLocked(), 3600.0);
            wake_.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
    // Cleared on the way out so that run can be called again. A stop made before run ends that run
    // before its first job.
    stopping_ = false;
}

void MainActor::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void MainActor::setManualMode(bool manual) {
    std::lock_guard lock(mutex_);
    if (manual == manual_)
        return;
    const double before = nowLocked();
    manual_ = manual;
    const double after = nowLocked();
    std::multimap<std::pair<double, std::uint64_t>, Job> rebased;
    // Due times shift by the gap between the two timelines: due at 105 with clocks reading 100
    // before and 20 after becomes 25, still 5 seconds away. Sequence numbers are kept, so ties
    // stay in order.
    for (auto& [due, job] : delayed_)
        rebased.emplace(std::pair(due.first - before + after, due.second), std::move(job));
    delayed_.swap(rebased);
}

bool MainActor::hasReadyWork() const {
    std::lock_guard lock(mutex_);
    return !ready_.empty();
}

bool MainActor::isManualMode() const {
    std::lock_guard lock(mutex_);
    return manual_;
}

void MainActor::runUntilIdle() {
    std::unique_lock lock(mutex_);
    runUntilIdleLocked(lock);
}

void MainActor::advance(double seconds) {
    std::unique_lock lock(mutex_);
    if (!manual_)
        throw std::logic_error("MainActor::advance needs manual mode");
    const double target = nowLocked() + (seconds > 0 ? seconds : 0);
    runUntilIdleLocked(lock);
    // Step from one due time to the next, so work due earlier runs first and
    // sees the clock at its own due time.
    while (!delayed_.empty() && delayed_.begin()->first.first <= target) {
        // From 0, advance(3) with jobs due at 2 and 5 sets the clock to 2, runs the first, then
        // ends at 3 with the second waiting. The maximum keeps the clock from moving back for an
        // overdue job.
        virtualClock_->set(Date{std::max(delayed_.begin()->first.first, nowLocked())});
        runUntilIdleLocked(lock);
    }
    if (nowLocked() < target)
        virtualClock_->set(Date{target});
    runUntilIdleLocked(lock);
}

std::shared_ptr<Clock> MainActor::clock() const {
    std::lock_guard lock(mutex_);
    if (manual_)
        return virtualClock_;
    return Clock::system();
}

bool MainActor::isOnMainThread() const {
    std::lock_guard lock(mutex_);
    return mainThread_ == std::this_thread::get_id();
}

} // namespace platform
