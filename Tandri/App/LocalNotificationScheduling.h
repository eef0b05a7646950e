#pragma once

#include "Tandri/App/LocalNotificationPlan.h"
#include "Tandri/Settings/AppLanguage.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// Where the notification step reads what is on screen and posts its plan.
// Neither operation fails.
class LocalNotificationScheduling {
public:
    virtual ~LocalNotificationScheduling() = default;

    // The record names of the cloud's query pushes still shown; local
    // notifications and other pushes name nothing.
    virtual std::unordered_set<std::string> deliveredPushRecordNames() = 0;
    // Posts the plan in its order, each at once; a request the centre
    // refuses is lost and the rest still go.
    virtual void schedule(const std::vector<PlannedLocalNotification>& plan, AppLanguage language) = 0;
};

} // namespace tandri
