#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Runs callbacks after a delay. The app uses the timer thread; tests use a
// manual timer and fire what is due by hand.
class Timer {
public:
    using TimerID = std::uint64_t;

    virtual ~Timer() = default;
    // A negative or NaN delay counts as none.
    virtual TimerID schedule(double seconds, std::function<void()> callback) = 0;
    // Returns whether the timer was still pending (it then never runs).
    virtual bool cancel(TimerID id) = 0;
};

// Holds what is scheduled until the test fires it, on the test's thread.
class ManualTimer final : public Timer {
public:
    TimerID schedule(double seconds, std::function<void()> callback) override {
        std::lock_guard lock(mutex_);
        const TimerID id = nextId_++;
        pending_.emplace(id, Pending{seconds, std::move(callback)});
        return id;
    }
    bool cancel(TimerID id) override {
        std::lock_guard lock(mutex_);
        return pending_.erase(id) > 0;
    }

    // The delays of the pending timers, in scheduling order.
    std::vector<double> pendingDelays() const {
        std::lock_guard lock(mutex_);
        std::vector<double> delays;
        for (const auto& [id, pending] : pending_)
            delays.push_back(pending.seconds);
        return delays;
    }
    // Runs every pending timer in scheduling order, whatever its delay.
    void fireAll() {
        std::map<TimerID, Pending> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(pending_);
        }
        for (auto& [id, pending] : due)
            pending.callback();
    }

private:
    struct Pending {
        double seconds;
        std::function<void()> callback;
    };
    mutable std::mutex mutex_;
    std::map<TimerID, Pending> pending_;
    TimerID nextId_ = 1;
};

} // namespace platform
