#pragma once

#include "Platform/Notifications/UserNotificationCenter.h"
#include "Tandri/App/LocalNotificationScheduling.h"

namespace tandri {

// The local notifications of the process's notification centre. Main actor.
class UserNotificationScheduler final : public LocalNotificationScheduling {
public:
    explicit UserNotificationScheduler(platform::notifications::UserNotificationCenter& center =
                                           platform::notifications::UserNotificationCenter::current());

    std::unordered_set<std::string> deliveredPushRecordNames() override;
    // Nothing is posted unless the centre's authorization is authorized or
    // provisional; no request sets the badge.
    void schedule(const std::vector<PlannedLocalNotification>& plan, AppLanguage language) override;

private:
    platform::notifications::UserNotificationCenter& center_;
};

} // namespace tandri
