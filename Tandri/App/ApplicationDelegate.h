#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Notifications/RemoteNotificationHandler.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Platform/Notifications/UserNotificationCenterDelegate.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sync/KovaltBackgroundSyncRunner.h"

#include <functional>
#include <memory>
#include <string>

namespace tandri {

// The process-level callbacks: launching, notifications in front and their
// responses, pushes for background work, the registration's outcome and an
// accepted share. It keeps no state; the work goes to the shared runner, the
// root view (through "KovaltRemoteChange") and the incoming-share handling.
// Main actor.
class KovaltAppDelegate final : public platform::notifications::UserNotificationCenterDelegate,
                                public platform::notifications::RemoteNotificationHandler,
                                public std::enable_shared_from_this<KovaltAppDelegate> {
public:
    static constexpr const char* remoteChangeNotification = "KovaltRemoteChange";

    // Made when a share first arrives, as it needs the cloud service.
    using IncomingShares = std::function<IncomingShareEnvironment&()>;

    // The token is the process's: cancelled at shutdown, it ends a push's sync.
    KovaltAppDelegate(platform::MainActor& actor, KovaltBackgroundSyncRunner& runner,
                      platform::NotificationCenter& notifications, IncomingShares incomingShares,
                      platform::CancellationToken shutdown);

    // Becomes the centre's delegate and registers the refresh-task handler.
    bool didFinishLaunching(platform::notifications::UserNotificationCenter& center);

    void willPresent(
        const platform::notifications::DeliveredNotification& notification,
        std::function<void(platform::notifications::NotificationPresentationOptions)> completion) override;
    void didReceive(const platform::notifications::NotificationResponse& response,
                    std::function<void()> completion) override;

    void userDidAcceptCloudKitShare(const platform::cloudkit::ShareMetadata& metadata);

    void didRegisterForRemoteNotifications(const std::string& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const std::string& errorDescription) override;
    // Schedules the next refresh and runs the sync: new data when it
    // finished, failed when it failed, no data when it did not run.
    void didReceiveRemoteNotification(
        const platform::json::Json& userInfo,
        std::function<void(platform::notifications::BackgroundFetchResult)> completion) override;

private:
    platform::MainActor& actor_;
    KovaltBackgroundSyncRunner& runner_;
    platform::NotificationCenter& notifications_;
    IncomingShares incomingShares_;
    platform::CancellationToken shutdown_;
};

} // namespace tandri
