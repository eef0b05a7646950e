#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/Subscription.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/App/KovaltTab.h"
#include "Tandri/Cloud/KovaltPrewarm.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/PreparedCloudShare.h"
#include "Tandri/Sync/SyncEnvironment.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What the root view's sync triggers work with.
struct RootViewSyncContext {
    const SyncEnvironment& sync;
    SettingsStore& settings;
    platform::UserDefaults& defaults;
    platform::persistence::ModelContext& modelContext;
    platform::NotificationCenter& notifications;
    platform::MainActor& actor;
    // Where the share checks' cloud calls run, off the main actor.
    CloudCallWorkers& workers;
    // The process's one share preparation started in advance.
    KovaltPrewarm<PreparedCloudShare>& prewarm;
    // Cancelled at shutdown; every sync started here runs under it.
    platform::CancellationToken shutdown;
};

// The foreground syncs the root view starts, one at a time, and its handling
// of the app-wide share notices. Main actor only.
class RootViewSyncTriggers {
public:
    static constexpr double staleAfterSeconds = 60;

    explicit RootViewSyncTriggers(RootViewSyncContext context);

    // What the tabs' own syncs, such as a pull to refresh, run with.
    const SyncEnvironment& syncEnvironment() const { return context_.sync; }
    RootViewSyncTriggers(const RootViewSyncTriggers&) = delete;
    RootViewSyncTriggers& operator=(const RootViewSyncTriggers&) = delete;

    // Hears the share notices, "KovaltRemoteChange" and the end of any sync
    // from now on, each handled in a main-actor task.
    void listen();

    // Whether a sync ran. Refused while one runs anywhere; the pending
    // accepted share is consumed only once the gate is held.
    bool runForegroundSync(bool consumePendingAcceptedShare, bool force);
    void syncPendingAcceptedShareIfNeeded();
    // A fresh device whose existing-iCloud-data question is open syncs on no trigger.
    bool isAwaitingExistingDataDecision() const;
    void syncIfStale(platform::Date now);

    // On active: syncIfStale, then the check for a share approved outside the app.
    void handleScenePhaseChange(platform::ui::ScenePhase phase);
    void handleSelectedTabChange(KovaltTab tab);
    void handleSyncPhaseChange(SyncPhase phase);
    void handleRemoteChange();
    void handleAcceptedShare();
    void handleShareAcceptanceStarted(const platform::Notification& notification);
    void handleShareAcceptanceFailed(const platform::Notification& notification);
    // The link waiting from an uninvited share, its request sent off the main actor.
    void sendPendingShareAccessRequest();

    bool isRunningForegroundSync() const { return isRunningForegroundSync_; }
    // Drive the replace-pairing and the pairing-conflict alerts.
    const platform::Observable<std::optional<std::string>>& pendingReplacementOwnerID() const {
        return pendingReplacementOwnerID_;
    }
    void setPendingReplacementOwnerID(std::optional<std::string> ownerID) {
        pendingReplacementOwnerID_.set(std::move(ownerID));
    }
    const platform::Observable<bool>& showPairingConflictAlert() const { return showPairingConflictAlert_; }
    void setShowPairingConflictAlert(bool shown) { showPairingConflictAlert_.set(shown); }

private:
    bool isSyncRunning() const;
    bool pendingAcceptedShare() const;
    void adoptPendingAcceptedPartner();
    void detectShareApprovedOutsideApp();
    void showJoinRequestFailure(const std::exception_ptr& failure);
    void later(void (RootViewSyncTriggers::*handler)());

    RootViewSyncContext context_;
    bool isRunningForegroundSync_ = false;
    platform::Observable<std::optional<std::string>> pendingReplacementOwnerID_;
    platform::Observable<bool> showPairingConflictAlert_{false};
    std::vector<platform::Subscription> subscriptions_;
    // Tasks posted to the main actor end when the triggers go.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tandri
