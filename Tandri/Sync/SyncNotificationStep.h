#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

// The notification step that ends a finished run: plans and delivers the local
// notifications of what is newer than the last one. The application shell
// implements it; the sync only calls it.
class SyncNotificationStep {
public:
    virtual ~SyncNotificationStep() = default;

    // Never throws. A failed read leaves lastNotifiedAt where it was, so the
    // next pass still covers that window.
    virtual void deliverLocalNotifications(platform::persistence::ModelContext& context,
                                           SettingsStore& settings, platform::Date runStart) noexcept = 0;
};

} // namespace tandri
