#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Json.h"

#include <optional>
#include <string>

namespace platform::notifications {

struct NotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    bool sound = false; // the default sound
    // The application badge this notification sets when shown.
    std::optional<int> badge;
    json::Json userInfo = json::Json::object();

    // The subtitle above the body, as one text shows both.
    std::string displayedBody() const { return subtitle.empty() ? body : subtitle + "\n" + body; }
    bool operator==(const NotificationContent&) const = default;
};

// What made a notification: a push from the cloud, or none (a local
// notification shown at once).
enum class NotificationTrigger { none, push };

struct NotificationRequest {
    std::string identifier;
    NotificationContent content;
    NotificationTrigger trigger = NotificationTrigger::none;

    bool operator==(const NotificationRequest&) const = default;
};

struct DeliveredNotification {
    NotificationRequest request;
    Date date;

    bool isPush() const { return request.trigger == NotificationTrigger::push; }
    bool operator==(const DeliveredNotification&) const = default;
};

// How a notification that arrives while the app is in front is shown.
struct NotificationPresentationOptions {
    bool banner = false;
    bool list = false;
    bool sound = false;
    bool badge = false;

    bool operator==(const NotificationPresentationOptions&) const = default;
};

// The person opened a notification (a click on the desktop or in the page).
struct NotificationResponse {
    static constexpr const char* defaultActionIdentifier = "default";

    DeliveredNotification notification;
    std::string actionIdentifier = defaultActionIdentifier;
};

} // namespace platform::notifications
