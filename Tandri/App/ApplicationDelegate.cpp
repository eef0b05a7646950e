/*
 * Links the system's notification and share callbacks to the background sync runner. Work on the
 * runner that a push sets off is posted to the main actor, and the posted blocks hold a plain
 * this, so the delegate must outlive them.
 */
#include "Tandri/App/ApplicationDelegate.h"

#include "Platform/Foundation/Logger.h"

namespace tandri {

namespace notifications = platform::notifications;

KovaltAppDelegate::KovaltAppDelegate(platform::MainActor& actor, KovaltBackgroundSyncRunner& runner,
                                     platform::NotificationCenter& notifications,
                                     IncomingShares incomingShares, platform::CancellationToken shutdown)
    : actor_(actor), runner_(runner), notifications_(notifications),
      incomingShares_(std::move(incomingShares)), shutdown_(std::move(shutdown)) {}

bool KovaltAppDelegate::didFinishLaunching(notifications::UserNotificationCenter& center) {
    // shared_from_this needs a delegate already owned by a shared_ptr, so this cannot move into
    // the constructor.
    center.setDelegate(shared_from_this());
    runner_.registerLaunchHandler();
    return true;
}

void KovaltAppDelegate::willPresent(
    const notifications::DeliveredNotification& notification,
    std::function<void(notifications::NotificationPresentationOptions)> completion) {
    if (!notification.isPush()) {
        completion({true, true, true, true});
        return;
    }
    // The user info is copied into the block because the notification is only a reference and may
    // be gone when the block runs.
    actor_.post([this, userInfo = notification.request.content.userInfo] {
        runner_.rememberPushRecordName(userInfo);
    });
    notifications_.post(remoteChangeNotification);
    completion({true, true, true, false});
}

void KovaltAppDelegate::didReceive(const notifications::NotificationResponse& response,
                                   std::function<void()> completion) {
    if (!response.notification.isPush()) {
        completion();
        return;
    }
    // For a push, completion is called inside the block, so the caller hears back only after the
    // record name has been handed to the runner.
    actor_.post([this, userInfo = response.notification.request.content.userInfo, completion] {
        runner_.rememberPushRecordName(userInfo);
        completion();
    });
}

void KovaltAppDelegate::userDidAcceptCloudKitShare(const platform::cloudkit::ShareMetadata& metadata) {
    // The incoming shares are asked for at each accepted share, not once at construction.
    handleIncomingShareMetadata(metadata, incomingShares_());
}

void KovaltAppDelegate::didRegisterForRemoteNotifications(const std::string&) {
    platform::writeConsoleLine("Kovalt registered for remote notifications");
}

void KovaltAppDelegate::didFailToRegisterForRemoteNotifications(const std::string& errorDescription) {
    platform::writeConsoleLine("Kovalt failed to register for remote notifications: " + errorDescription);
}

void KovaltAppDelegate::didReceiveRemoteNotification(
    const platform::json::Json&, std::function<void(notifications::BackgroundFetchResult)> completion) {
    actor_.post([this, completion] {
        // Called before the run, so a run that fails or throws cannot skip it.
        runner_.scheduleNext();
        // Completion waits for the run to return and is called once for each outcome; a sync that
        // did not run is reported as no data, not as a failure.
        switch (runner_.run(shutdown_)) {
        case BackgroundSyncOutcome::finished:
            completion(notifications::BackgroundFetchResult::newData);
            break;
        case BackgroundSyncOutcome::failed:
            completion(notifications::BackgroundFetchResult::failed);
            break;
        case BackgroundSyncOutcome::notRun:
            completion(notifications::BackgroundFetchResult::noData);
            break;
        }
    });
}

} // namespace tandri
