#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Notifications/BackgroundTask.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::notifications {

struct AppRefreshTaskRequest {
    std::string identifier;
    // None: as soon as the app is in the background.
    std::optional<Date> earliestBeginDate;

    bool operator==(const AppRefreshTaskRequest&) const = default;
};

// Launches the refresh tasks the app asked for once they are due, only while
// the app is in the background, each on the main actor with a fixed time to
// finish. One request is pending per identifier.
class BackgroundTaskScheduler {
public:
    using LaunchHandler = std::function<void(std::shared_ptr<BackgroundTask>)>;
    static constexpr double defaultExpirySeconds = 30;

    // The process's: the main actor's clock, the timer thread.
    static BackgroundTaskScheduler& shared();

    BackgroundTaskScheduler(MainActor& actor, std::shared_ptr<Clock> clock, Timer& timer,
                            double expirySeconds = defaultExpirySeconds);
    BackgroundTaskScheduler(const BackgroundTaskScheduler&) = delete;
    BackgroundTaskScheduler& operator=(const BackgroundTaskScheduler&) = delete;

    // False (and the first handler kept) when the identifier has one already.
    bool registerLaunchHandler(const std::string& identifier, LaunchHandler handler);
    // Replaces the pending request of the same identifier. Throws
    // BackgroundTaskSchedulerError (notPermitted) for an unregistered one.
    void submit(const AppRefreshTaskRequest& request);
    void cancel(const std::string& identifier);
    std::vector<AppRefreshTaskRequest> pendingTaskRequests() const;

    // The scene's state; in front nothing launches.
    void setInBackground(bool inBackground);
    // Launches every due request: it leaves the pending list, its handler is
    // posted to the main actor, and its expiry timer starts.
    std::vector<std::shared_ptr<BackgroundTask>> launchDueTasks();
    // Checks for due requests on the main actor every interval from now on.
    void startLaunching(double intervalSeconds = 1);

private:
    void checkRepeatedly(double intervalSeconds);

    MainActor& actor_;
    std::shared_ptr<Clock> clock_;
    Timer& timer_;
    double expirySeconds_;
    mutable std::mutex mutex_;
    std::map<std::string, LaunchHandler> handlers_;
    std::map<std::string, AppRefreshTaskRequest> pending_;
    bool inBackground_ = true; // no page has shown the app yet
};

} // namespace platform::notifications
