/*
 * Parses a push's payload and gives the record name only when it is a query notification that
 * carries a record ID; otherwise the result is none.
 */
#include "Tandri/Cloud/QueryNotificationRecordName.h"

#include "Platform/CloudKit/CloudNotification.h"

namespace tandri {

std::optional<std::string> queryNotificationRecordName(const platform::json::Json& userInfo) {
    const auto notification = platform::cloudkit::CloudNotification::fromUserInfo(userInfo);
    if (!notification || notification->notificationType != platform::cloudkit::SubscriptionType::query ||
        !notification->recordID)
        return std::nullopt;
    return notification->recordID->recordName;
}

} // namespace tandri
