#pragma once

#include "Platform/Foundation/Logger.h"
#include "Platform/Notifications/NotificationAuthorization.h"
#include "Platform/Notifications/NotificationRequest.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace platform::notifications {

// What the centre keeps across launches.
struct StoredNotifications {
    NotificationAuthorizationStatus authorizationStatus = NotificationAuthorizationStatus::notDetermined;
    int badge = 0;
    std::vector<DeliveredNotification> delivered; // oldest first

    bool operator==(const StoredNotifications&) const = default;
};

// DATA/notifications.json, replaced atomically on every save. A file that
// cannot be read as such is set aside as notifications.json.damaged and the
// centre starts as on a fresh install.
class NotificationStore {
public:
    static constexpr const char* fileName = "notifications.json";
    static constexpr std::size_t maxDelivered = 100;

    NotificationStore(std::filesystem::path folder, Logger logger);

    StoredNotifications load() const;
    // Keeps the newest maxDelivered entries. A failed write is logged; the
    // centre goes on with what it holds.
    void save(const StoredNotifications& stored) const;

private:
    std::filesystem::path folder_;
    Logger logger_;
};

} // namespace platform::notifications
