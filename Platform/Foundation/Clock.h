#pragma once

#include "Platform/Foundation/Date.h"

#include <memory>
#include <mutex>

namespace platform {

// The source of "now", injected wherever the current time is read.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;

    static std::shared_ptr<Clock> system();
};

// A clock that moves only when told to; tests pin time with it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{}) : current_(start) {}

    Date now() const override {
        std::lock_guard lock(mutex_);
        return current_;
    }
    void set(Date date) {
        std::lock_guard lock(mutex_);
        current_ = date;
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        current_ = current_.addingSeconds(seconds);
    }

private:
    mutable std::mutex mutex_;
    Date current_;
};

} // namespace platform
