#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/Foundation/Clock.h"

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

    void post(Job job);
    // Runs the job once the delay has passed, on the main actor.
    void postAfter(double seconds, Job job);

    // --- real mode: the calling thread becomes the main thread
    void run();  // until stop()
    void stop();

    // --- manual mode, for tests
    void setManualMode(bool manual);
    bool isManualMode() const;
    // Runs posted work, and delayed work that is due, until none is left.
    void runUntilIdle();
    // Moves the virtual clock forward, running what falls due on the way.
    void advance(double seconds);
    // The main actor's clock: virtual in manual mode, the system's otherwise.
    std::shared_ptr<Clock> clock() const;

    bool isOnMainThread() const;

private:
    struct Delayed {
        Date due;
        std::uint64_t sequence;
        Job job;
    };
    bool runOneLocked(std::unique_lock<std::mutex>& lock, Date now);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> ready_;
    std::multimap<std::pair<double, std::uint64_t>, Job> delayed_;
    std::uint64_t nextSequence_ = 0;
    bool manual_ = false;
    bool stopping_ = false;
    std::shared_ptr<ManualClock> virtualClock_;
    std::thread::id mainThread_;
};

} // namespace platform
