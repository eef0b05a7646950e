#pragma once

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Notifications/RemoteNotificationHandler.h"
#include "Platform/Notifications/UserNotificationCenter.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::notifications {

// Brings the cloud's pushes to the app: it takes them off the main thread
// and hands each, in order, to the main actor, where an alert is shown by
// the centre with a push trigger (in front through the delegate's
// willPresent) and a content-available push goes to the handler.
class RemoteNotificationSource {
public:
    // The pushes waiting for this device, oldest first (the container's
    // takePushNotifications); it throws when the account cannot take them.
    using Take = std::function<std::vector<json::Json>()>;

    RemoteNotificationSource(MainActor& actor, UserNotificationCenter& center, Take take,
                             std::shared_ptr<RemoteNotificationHandler> handler);
    // Stops polling.
    ~RemoteNotificationSource();
    RemoteNotificationSource(const RemoteNotificationSource&) = delete;
    RemoteNotificationSource& operator=(const RemoteNotificationSource&) = delete;

    // Polls every interval on a thread of its own. The first take registers
    // (the handler hears it); a failed take is the registration's failure
    // and ends the polling.
    void registerForRemoteNotifications(double intervalSeconds = 1);
    // One take on the calling thread; false once a take has failed.
    bool pollOnce();

    // The alert of a push as the centre shows it; none without an alert.
    static std::optional<NotificationRequest> alertRequest(const json::Json& userInfo);

private:
    static void deliver(UserNotificationCenter& center, RemoteNotificationHandler& handler,
                        const Logger& logger, const json::Json& userInfo);

    MainActor& actor_;
    UserNotificationCenter& center_;
    const Take take_;
    const std::shared_ptr<RemoteNotificationHandler> handler_;
    const Logger logger_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool registered_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform::notifications
