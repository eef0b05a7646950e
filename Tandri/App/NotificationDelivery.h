#pragma once

#include "Tandri/App/LocalNotificationScheduling.h"
#include "Tandri/Sync/SyncNotificationStep.h"

namespace tandri {

// The sync's last step: plans what the partner did since the previous
// pass, leaves out what a push still on screen already told, posts the
// rest and moves lastNotifiedAt to the run's start. Main actor.
class NotificationDelivery final : public SyncNotificationStep {
public:
    explicit NotificationDelivery(LocalNotificationScheduling& scheduler);

    void deliverLocalNotifications(platform::persistence::ModelContext& context, SettingsStore& settings,
                                   platform::Date runStart) noexcept override;

private:
    LocalNotificationScheduling& scheduler_;
};

} // namespace tandri
