#pragma once

#include "Platform/CloudKit/CloudConnection.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/TimerThread.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Notifications/DesktopNotifications.h"
#include "Platform/Notifications/PageNotifications.h"
#include "Platform/Notifications/RemoteNotificationSource.h"
#include "Platform/Notifications/SceneLifecycle.h"
#include "Platform/Notifications/UserNotificationCenter.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/App/ApplicationDelegate.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/App/ExistingICloudDataDecision.h"
#include "Tandri/App/LaunchOptions.h"
#include "Tandri/App/NotificationDelivery.h"
#include "Tandri/App/PairingConflictResolution.h"
#include "Tandri/App/RootStartUpSequence.h"
#include "Tandri/App/RootView.h"
#include "Tandri/App/RootViewSyncTriggers.h"
#include "Tandri/App/UserNotificationScheduler.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/KovaltSceneDelegate.h"
#include "Tandri/Sync/SyncEnvironment.h"
#include "Tandri/Sync/SyncGate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandri {

// The objects that live as long as the process, built once, and the page
// that serves the root view. Built and used on the main actor, which the
// caller runs.
class TandriApp {
public:
    // The store is opened by the caller, which ends the process when it cannot.
    TandriApp(const LaunchOptions& options,
              std::shared_ptr<platform::persistence::ModelContainer> modelContainer,
              std::shared_ptr<platform::cloudkit::CloudConnection> cloud, const AccountIdentity& identity);
    ~TandriApp();
    TandriApp(const TandriApp&) = delete;
    TandriApp& operator=(const TandriApp&) = delete;

    // Launches and serves the root view; false when the port cannot be bound.
    // With quitAfterProbes the root view runs unserved and the main actor stops
    // once the start-up task is done and nothing it started is left.
    bool start();
    // The page's address, token included.
    std::string url() const { return host_.url(); }
    // A link pasted or handed over: its first share link, looked up and
    // handed to the scene delegate. Main actor.
    void openURL(const std::string& text);
    // Cancelled at shutdown: the running sync ends with it. Any thread.
    const platform::CancellationToken& shutdownToken() const { return shutdown_; }
    // Stops serving and polling. Main actor.
    void stop();

private:
    IncomingShareEnvironment& incomingShares();
    KovaltSceneDelegate& sceneDelegate();
    void runStartUpTask();
    void stopWhenIdle();
    RootStartUpSequenceSteps startUpSteps();
    void setScenePhase(platform::ui::ScenePhase phase);
    // The platform's access prompt takes the scene out of the front while it shows.
    void coverSceneWithPrompt(bool covers);

    platform::MainActor& actor_;
    LaunchOptions options_;
    platform::CancellationToken shutdown_;
    platform::DeviceEnvironment device_;
    std::shared_ptr<platform::persistence::ModelContainer> modelContainer_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<SettingsStore> settings_;
    std::shared_ptr<platform::eventkit::VdirEventStore> eventStore_;
    AppServices services_;
    std::shared_ptr<platform::notifications::UserNotificationCenter> center_;
    UserNotificationScheduler notificationScheduler_;
    NotificationDelivery notificationDelivery_;
    SyncGate gate_;
    SyncEnvironment syncEnvironment_;
    std::optional<IncomingShareEnvironment> incomingShares_;
    std::optional<KovaltSceneDelegate> sceneDelegate_;
    std::shared_ptr<KovaltAppDelegate> appDelegate_;
    CloudCallWorkers workers_{actor_};
    // On the shell's workers, so that quitting cancels and joins a preparation still running.
    KovaltPrewarm<PreparedCloudShare> prewarm_{
        [this](std::function<void(const platform::CancellationToken&)> preparation) {
            workers_.start(std::move(preparation));
        }};
    RootViewSyncTriggers triggers_;
    PairingConflictResolution pairingResolution_;
    ExistingICloudDataDecision existingICloudData_;
    platform::Observable<std::optional<SettingsFocusTarget>> settingsFocus_;
    RootStartUpSequence startUpSequence_;
    platform::Observable<platform::ui::ScenePhase> scenePhase_{platform::ui::ScenePhase::background};
    std::function<platform::ui::Node()> rootView_;
    platform::ui::EnvironmentValues rootEnvironment_;
    platform::ui::WebHost host_;
    std::unique_ptr<platform::ui::ViewRuntime> unservedRuntime_;
    platform::notifications::SceneLifecycle scene_;
    std::shared_ptr<platform::notifications::PageNotifications> page_;
    std::shared_ptr<platform::notifications::DesktopNotifications> desktop_;
    std::unique_ptr<platform::notifications::RemoteNotificationSource> pushes_;
};

} // namespace tandri
