#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/SyncDevice.h"
#include "Tandri/Sync/SyncNotificationStep.h"

#include <memory>

namespace tandri {

class AppServices;

// How a run ended. Normal covers every exit that sets lastSyncAt: finished,
// finishedWithoutCloudKit and the pairing exits.
enum class SyncRunEnd { normal, cancelled, failed };

// One foreground sync: the user's own events to the cloud and the partner's
// data back, in one strictly ordered run. Built for one run and dropped after it.
class SyncCoordinator {
public:
    // Without a cloud service the run has no cloud part.
    SyncCoordinator(CalendarAccessService& calendarAccess, const EventMirrorService& eventMirrorService,
                    std::shared_ptr<CloudKitCoupleSpaceService> cloudKit,
                    SyncNotificationStep& notificationStep, SyncDevice device);
    // As every caller builds it: the holder's services, its cloud service
    // created and stored there first when it has none yet.
    static SyncCoordinator fromServices(AppServices& services, SyncNotificationStep& notificationStep,
                                        SyncDevice device);

    // One blocking call on the main thread; never throws. The outcome is left in
    // syncPhase, lastSyncError and lastSyncAt. The flag lets a run with iCloud
    // sharing on use the cloud without recorded pairing state. A cancelled token
    // ends the run through its cancelled exit. Callers keep to one run at a time.
    SyncRunEnd foregroundSync(platform::persistence::ModelContext& context, SettingsStore& settings,
                              bool eligibilityFlag, const platform::CancellationToken& cancellation) noexcept;

    const std::shared_ptr<CloudKitCoupleSpaceService>& cloudKit() const { return cloudKit_; }

private:
    CalendarAccessService& calendarAccess_;
    const EventMirrorService& eventMirrorService_;
    std::shared_ptr<CloudKitCoupleSpaceService> cloudKit_;
    SyncNotificationStep& notificationStep_;
    SyncDevice device_;
};

} // namespace tandri
