#pragma once

#include "Platform/Notifications/NotificationRequest.h"

#include <string>

namespace platform::notifications {

// Somewhere the centre's notifications are shown: the page, the desktop.
// Called on the main actor; none may block it.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    // Newly shown, or shown again in place of the one of its identifier.
    virtual void show(const DeliveredNotification& notification) = 0;
    virtual void withdraw(const std::string& identifier) = 0;
    virtual void showBadge(int count) = 0;
};

} // namespace platform::notifications
