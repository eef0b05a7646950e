/*
 * Settles completion and expiry under one mutex, then calls the stored callbacks with it released,
 * so a callback can call back into the same task without deadlock.
 */
#include "Platform/Notifications/BackgroundTask.h"

#include <utility>

namespace platform::notifications {

void BackgroundTask::setExpirationHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    expirationHandler_ = std::move(handler);
}

void BackgroundTask::setTaskCompleted(bool success) {
    std::function<void()> onCompleted;
    {
        std::lock_guard lock(mutex_);
        if (completion_)
            return;
        completion_ = success;
        // Moved out, so it is called at most once and what it captured is freed afterwards.
        onCompleted = std::move(onCompleted_);
    }
    if (onCompleted)
        onCompleted();
}

std::optional<bool> BackgroundTask::completion() const {
    std::lock_guard lock(mutex_);
    return completion_;
}

bool BackgroundTask::expire() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (completion_ || expired_)
            return false;
        // Expiry doesn't complete the task: setTaskCompleted still counts afterwards.
        expired_ = true;
        handler = expirationHandler_;
    }
    if (handler)
        handler();
    return true;
}

} // namespace platform::notifications
