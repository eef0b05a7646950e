/*
 * Holds one pending request per identifier and turns those that are due into running tasks. A
 * launch handler must be registered before submit accepts its identifier, and nothing launches
 * until setInBackground(true). launchDueTasks gathers due requests under the mutex, then arms an
 * expiry timer for each and posts its handler to the main actor. startLaunching repeats that check
 * at an interval.
 */
#include "Platform/Notifications/BackgroundTaskScheduler.h"

#include "Platform/Foundation/TimerThread.h"
#include "Platform/Notifications/BackgroundTaskSchedulerError.h"

#include <utility>

namespace platform::notifications {

BackgroundTaskScheduler& BackgroundTaskScheduler::shared() {
    static BackgroundTaskScheduler scheduler(MainActor::shared(), MainActor::shared().clock(),
                                             TimerThread::shared());
    return scheduler;
}

BackgroundTaskScheduler::BackgroundTaskScheduler(MainActor& actor, std::shared_ptr<Clock> clock, Timer& timer,
                                                 double expirySeconds)
    : actor_(actor), clock_(std::move(clock)), timer_(timer), expirySeconds_(expirySeconds) {}

// emplace keeps the first handler for an identifier; a second registration changes nothing and
// returns false.
bool BackgroundTaskScheduler::registerLaunchHandler(const std::string& identifier, LaunchHandler handler) {
    std::lock_guard lock(mutex_);
    return handlers_.emplace(identifier, std::move(handler)).second;
}

void BackgroundTaskScheduler::submit(const AppRefreshTaskRequest& request) {
    std::lock_guard lock(mutex_);
    if (!handlers_.contains(request.identifier))
        throw BackgroundTaskSchedulerError(BackgroundTaskSchedulerErrorCode::notPermitted,
                                           "no launch handler is registered for " + request.identifier);
    // A new request replaces the pending one with the same identifier, including its begin date.
    pending_.insert_or_assign(request.identifier, request);
}

void BackgroundTaskScheduler::cancel(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    pending_.erase(identifier);
}

std::vector<AppRefreshTaskRequest> BackgroundTaskScheduler::pendingTaskRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<AppRefreshTaskRequest> requests;
    for (const auto& [identifier, request] : pending_)
        requests.push_back(request);
    return requests;
}

void BackgroundTaskScheduler::setInBackground(bool inBackground) {
    std::lock_guard lock(mutex_);
    inBackground_ = inBackground;
}

std::vector<std::shared_ptr<BackgroundTask>> BackgroundTaskScheduler::launchDueTasks() {
    std::vector<std::pair<std::shared_ptr<BackgroundTask>, LaunchHandler>> due;
    {
        std::lock_guard lock(mutex_);
        if (!inBackground_)
            return {};
        const Date now = clock_->now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            const auto& begin = it->second.earliestBeginDate;
            // A request without a begin date is due at once, and one whose date equals now is due
            // too.
            if (begin && now < *begin) {
                ++it;
                continue;
            }
            // at() finds a handler because submit refuses unregistered identifiers and handlers_
            // is never erased from.
            due.emplace_back(std::make_shared<AppRefreshTask>(it->first), handlers_.at(it->first));
            it = pending_.erase(it);
        }
    }
    std::vector<std::shared_ptr<BackgroundTask>> launched;
    for (auto& [task, handler] : due) {
        // The timer holds only a weak pointer, so it doesn't keep a finished task alive; if the
        // task is gone, expiry does nothing.
        std::weak_ptr<BackgroundTask> weak = task;
        const Timer::TimerID expiry = timer_.schedule(expirySeconds_, [weak] {
            if (const auto task = weak.lock())
                task->expire();
        });
        {
            std::lock_guard lock(task->mutex_);
            // Set before the handler is posted, so even a task completed at once cancels its
            // timer.
            task->onCompleted_ = [&timer = timer_, expiry] { timer.cancel(expiry); };
        }
        actor_.post([task, handler] { handler(task); });
        launched.push_back(task);
    }
    return launched;
}

// The posted check holds a plain this, so the scheduler must outlive it.
void BackgroundTaskScheduler::startLaunching(double intervalSeconds) {
    actor_.postAfter(intervalSeconds, [this, intervalSeconds] { checkRepeatedly(intervalSeconds); });
}

void BackgroundTaskScheduler::checkRepeatedly(double intervalSeconds) {
    launchDueTasks();
    // Armed after the launch, so the interval counts from the end of one check to the next.
    startLaunching(intervalSeconds);
}

} // namespace platform::notifications
