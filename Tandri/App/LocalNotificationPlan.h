#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/App/LocalNotificationKind.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// One local notification to post. The identifier depends only on the
// source record and its answer, so a record planned in two passes replaces
// its own notification rather than showing twice.
struct PlannedLocalNotification {
    std::string id;
    LocalNotificationKind kind;
    platform::Date occurredAt;

    bool operator==(const PlannedLocalNotification&) const = default;
};

// What the partner did after since (strictly), oldest first; equal times
// keep the order comments, invitations received, answers, history requests.
// Records whose push record name is seen were already shown as a push.
// With no since (a device's first pass) nothing is planned.
std::vector<PlannedLocalNotification>
planLocalNotifications(const std::vector<std::shared_ptr<EventComment>>& comments,
                       const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                       const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                       const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                       const std::string& currentMemberID, std::optional<platform::Date> since,
                       const std::unordered_set<std::string>& seenPushRecordNames);

} // namespace tandri
