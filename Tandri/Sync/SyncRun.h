#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/SyncDevice.h"
#include "Tandri/Sync/SyncNotificationStep.h"
#include "Tandri/Sync/SyncTimingLog.h"

#include <exception>
#include <memory>
#include <string>

namespace tandri {

// The services a run calls, as the coordinator holds them.
struct SyncServices {
    CalendarAccessService& calendarAccess;
    const EventMirrorService& eventMirrorService;
    // Absent: the run has no cloud part.
    std::shared_ptr<CloudKitCoupleSpaceService> cloudKit;
    SyncNotificationStep& notificationStep;
    const SyncDevice& device;
};

// What every step of one run shares: the caller's stores and token, the
// services, the timing log and the time the run started.
class SyncRun {
public:
    // Starts the timing log; the start time is taken by takeRunStart.
    SyncRun(SyncServices services, platform::persistence::ModelContext& context, SettingsStore& settings,
            const platform::CancellationToken& cancellation);

    SyncServices services;
    platform::persistence::ModelContext& context;
    SettingsStore& settings;
    const platform::CancellationToken& cancellation;

    void takeRunStart() { runStart_ = now(); }
    platform::Date runStart() const { return runStart_; }
    platform::Date now() const { return services.device.clock->now(); }
    bool runsOnMac() const { return services.device.process.runsAsMacApp(); }

    void mark(const std::string& label) { timing_.mark(label); }
    // Throws operationCancelled once the caller cancelled the run: between
    // steps, and after calls that cannot take the token.
    void throwIfCancelled() const;
    // The operationCancelled to throw once the caller cancelled the run; none while it runs on.
    std::exception_ptr cancellationError() const;
    // What the screens show for a failure, in the language the user defaults and the device give.
    std::string userMessage(const std::exception& error) const;

    // The finished exit: lastSyncAt now, the phase idle, then "finished".
    void finish();

private:
    SyncTimingLog timing_;
    platform::Date runStart_;
};

} // namespace tandri
