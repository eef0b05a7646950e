#pragma once

#include "Platform/Foundation/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// The one main thread of the app: settings, the model context, the sync and
// the views run here. Any thread may post work; it runs in posting order.
//
// In manual mode (tests) nothing runs until the test calls runUntilIdle() or
// advance(), and delayed work follows a virtual clock.
class MainActor {
public:
    using Job = std::function<void()>;

    static MainActor& shared();

    MainActor();
    ~MainActor();
    MainActor(const MainActor&) = delete;
    MainActor& operator=(const MainActor&) = delete;

    void post(Job job);
    // Runs the job once the delay has passed, on the main actor. A negative or
    // NaN delay counts as none.
    void postAfter(double seconds, Job job);

    // --- real mode: the calling thread becomes the main thread
    void run();  // until stop()
    void stop(); // from any thread; run() returns after the job in progress

    // --- manual mode, for tests. Switching keeps the remaining delay of
    // delayed work.
    void setManualMode(bool manual);
    bool isManualMode() const;
    // Runs posted work, and delayed work that is due, until none is left. The
    // calling thread counts as the main thread.
    void runUntilIdle();
    // Moves the virtual clock forward, running what falls due on the way in
    // due order, work posted by that work included. Manual mode only
    // (std::logic_error otherwise).
    void advance(double seconds);
    // The main actor's clock: virtual in manual mode, the system's otherwise.
    std::shared_ptr<Clock> clock() const;
    // The virtual clock itself, so a test can pin its start.
    std::shared_ptr<ManualClock> manualClock() const { return virtualClock_; }

    bool isOnMainThread() const;
    // Whether posted work waits to run; delayed work that is not yet due does not count.
    bool hasReadyWork() const;

private:
    // Seconds on the timeline delayed work is due on: the virtual clock in
    // manual mode, the monotonic clock otherwise.
    double nowLocked() const;
    bool runOneLocked(std::unique_lock<std::mutex>& lock);
    void runUntilIdleLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> ready_;
    std::multimap<std::pair<double, std::uint64_t>, Job> delayed_; // by due time, then posting order
    std::uint64_t nextSequence_ = 0;
    bool manual_ = false;
    bool stopping_ = false;
    const std::shared_ptr<ManualClock> virtualClock_ = std::make_shared<ManualClock>();
    std::thread::id mainThread_ = std::this_thread::get_id();
};

} // namespace platform
