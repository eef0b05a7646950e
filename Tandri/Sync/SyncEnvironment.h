#pragma once

#include "Tandri/App/AppServices.h"
#include "Tandri/Sync/SyncCoordinator.h"
#include "Tandri/Sync/SyncDevice.h"
#include "Tandri/Sync/SyncGate.h"
#include "Tandri/Sync/SyncNotificationStep.h"

namespace tandri {

// What every entry that starts a foreground sync builds its runs from: the
// app's services, the shell's notification step, the device, and the one gate
// all entries share.
struct SyncEnvironment {
    AppServices& services;
    SyncNotificationStep& notificationStep;
    SyncDevice device;
    SyncGate& gate;

    // A coordinator for one run, on the services' cloud service (made first
    // when there is none yet).
    SyncCoordinator coordinator() const {
        return SyncCoordinator::fromServices(services, notificationStep, device);
    }
};

} // namespace tandri
