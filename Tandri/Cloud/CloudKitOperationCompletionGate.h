#pragma once

#include <mutex>

namespace tandri {

// Lets exactly the first of a record modification's end and its watchdog answer the caller.
class CloudKitOperationCompletionGate {
public:
    // True for the first caller only.
    bool complete() {
        std::lock_guard lock(mutex_);
        if (didComplete_)
            return false;
        didComplete_ = true;
        return true;
    }
    bool isCompleted() const {
        std::lock_guard lock(mutex_);
        return didComplete_;
    }

private:
    mutable std::mutex mutex_;
    bool didComplete_ = false;
};

} // namespace tandri
