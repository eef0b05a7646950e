#pragma once

#include "Platform/Notifications/NotificationRequest.h"

#include <functional>

namespace platform::notifications {

// The app's side of the centre, called on the main actor. Each completion
// is called once, at once or later.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification that arrives while the app is in front.
    virtual void willPresent(const DeliveredNotification& notification,
                             std::function<void(NotificationPresentationOptions)> completion) = 0;
    virtual void didReceive(const NotificationResponse& response, std::function<void()> completion) = 0;
};

} // namespace platform::notifications
