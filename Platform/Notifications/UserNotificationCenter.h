#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Notifications/NotificationAuthorization.h"
#include "Platform/Notifications/NotificationCenterError.h"
#include "Platform/Notifications/NotificationPresenter.h"
#include "Platform/Notifications/NotificationRequest.h"
#include "Platform/Notifications/NotificationStore.h"
#include "Platform/Notifications/UserNotificationCenterDelegate.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::notifications {

// The process's notification centre: authorization, the notifications it
// showed (a desktop server cannot list them, so the centre keeps its own
// registry), the application badge, and the delegate that decides how a
// notification shows while the app is in front. Everything is shown through
// the attached presenters and kept in DATA/notifications.json.
//
// add, the removals, the badge and the scene run on the main actor;
// respond, close and the reads may come from any thread.
class UserNotificationCenter {
public:
    using AddFailure = std::function<std::optional<NotificationCenterError>(const NotificationRequest&)>;

    // The centre the app installed; std::logic_error before one is.
    static UserNotificationCenter& current();
    static void setCurrent(std::shared_ptr<UserNotificationCenter> center);

    UserNotificationCenter(MainActor& actor, std::filesystem::path dataFolder, std::shared_ptr<Clock> clock);
    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

    // The first request grants, as a desktop asks nobody; a stored denial
    // stays. Answers whether notifications may be posted.
    bool requestAuthorization(NotificationAuthorizationOptions options);
    // What a launch option stores, such as a denial.
    void setAuthorizationStatus(NotificationAuthorizationStatus status);
    NotificationSettings notificationSettings() const;

    // Shows the request at once, in place of a shown one of the same
    // identifier. Without permission nothing shows and no error is thrown;
    // the injected failure, when it answers one, is thrown instead.
    void add(const NotificationRequest& request);
    // A push's alert: shown like add, never failing.
    void presentRemoteNotification(const NotificationRequest& request);
    void setAddFailure(AddFailure failure);

    // Oldest first.
    std::vector<DeliveredNotification> deliveredNotifications() const;
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers);
    void removeAllDeliveredNotifications();

    // Below 0 counts as 0.
    void setBadgeCount(int count);
    int badgeCount() const;

    void setDelegate(std::shared_ptr<UserNotificationCenterDelegate> delegate);
    void addPresenter(std::shared_ptr<NotificationPresenter> presenter);
    // In front, notifications go through the delegate's willPresent.
    void setSceneActive(bool active);

    // The person opened a shown notification; the delegate hears it on the
    // main actor. False for an identifier the centre does not hold.
    bool respond(const std::string& identifier,
                 const std::string& actionIdentifier = NotificationResponse::defaultActionIdentifier);
    // The person closed it on the desktop or in the page: it leaves the
    // registry (and every other presenter). False when unknown.
    bool close(const std::string& identifier);

private:
    void deliver(const NotificationRequest& request);
    void show(const DeliveredNotification& notification, bool setsBadge);
    void withdraw(const std::vector<std::string>& identifiers);
    std::optional<DeliveredNotification> find(const std::string& identifier) const;
    void saveLocked() const;

    MainActor& actor_;
    std::shared_ptr<Clock> clock_;
    Logger logger_;
    NotificationStore store_;
    mutable std::mutex mutex_;
    StoredNotifications stored_;
    AddFailure addFailure_;
    std::shared_ptr<UserNotificationCenterDelegate> delegate_;
    std::vector<std::shared_ptr<NotificationPresenter>> presenters_;
    bool sceneActive_ = false;
};

} // namespace platform::notifications
