#pragma once

namespace platform::notifications {

// The platform's raw values; they are what notifications.json stores.
enum class NotificationAuthorizationStatus {
    notDetermined = 0,
    denied = 1,
    authorized = 2,
    provisional = 3,
    ephemeral = 4,
};

// What an authorization request asks for. A desktop asks nobody, so the
// options change nothing; they are kept for the caller's sake.
struct NotificationAuthorizationOptions {
    bool alert = false;
    bool sound = false;
    bool badge = false;
};

struct NotificationSettings {
    NotificationAuthorizationStatus authorizationStatus = NotificationAuthorizationStatus::notDetermined;

    // Authorized or provisional: requests may be posted.
    bool permitsPosting() const {
        return authorizationStatus == NotificationAuthorizationStatus::authorized ||
               authorizationStatus == NotificationAuthorizationStatus::provisional;
    }
};

} // namespace platform::notifications
