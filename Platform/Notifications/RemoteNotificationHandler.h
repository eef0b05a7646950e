#pragma once

#include "Platform/Foundation/Json.h"

#include <functional>
#include <string>

namespace platform::notifications {

// The platform's raw values.
enum class BackgroundFetchResult { newData = 0, noData = 1, failed = 2 };

// The application delegate's side of remote notifications, called on the
// main actor.
class RemoteNotificationHandler {
public:
    virtual ~RemoteNotificationHandler() = default;
    virtual void didRegisterForRemoteNotifications(const std::string& deviceToken) = 0;
    virtual void didFailToRegisterForRemoteNotifications(const std::string& errorDescription) = 0;
    // A push that asks for background work (content-available).
    virtual void didReceiveRemoteNotification(const json::Json& userInfo,
                                              std::function<void(BackgroundFetchResult)> completion) = 0;
};

} // namespace platform::notifications
