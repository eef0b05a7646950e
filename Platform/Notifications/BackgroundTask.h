#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform::notifications {

// A task the scheduler launched. Its handler must call setTaskCompleted;
// when the time granted runs out first, the expiration handler is called
// (on the timer thread) and the work should stop at once.
class BackgroundTask {
public:
    explicit BackgroundTask(std::string identifier) : identifier_(std::move(identifier)) {}
    virtual ~BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    const std::string& identifier() const { return identifier_; }
    void setExpirationHandler(std::function<void()> handler);
    // The first call counts; later ones change nothing.
    void setTaskCompleted(bool success);

    // None until completed, then whether it succeeded.
    std::optional<bool> completion() const;
    // Calls the expiration handler once, unless the task has completed or
    // already expired; false then.
    bool expire();

private:
    const std::string identifier_;
    mutable std::mutex mutex_;
    std::function<void()> expirationHandler_;
    std::optional<bool> completion_;
    bool expired_ = false;
    std::function<void()> onCompleted_; // the scheduler's: ends the expiry timer
    friend class BackgroundTaskScheduler;
};

// The one kind of task this platform launches: a short refresh while the app
// is in the background.
class AppRefreshTask final : public BackgroundTask {
public:
    using BackgroundTask::BackgroundTask;
};

} // namespace platform::notifications
