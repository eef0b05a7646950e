/*
 * Reads from the notification centre which push records were delivered, and posts planned local
 * notifications to it in the app's language.
 */
#include "Tandri/App/UserNotificationScheduler.h"

#include "Tandri/App/LocalNotificationContent.h"
#include "Tandri/Cloud/QueryNotificationRecordName.h"

namespace tandri {

using namespace platform::notifications;

UserNotificationScheduler::UserNotificationScheduler(UserNotificationCenter& center) : center_(center) {}

std::unordered_set<std::string> UserNotificationScheduler::deliveredPushRecordNames() {
    // Notifications without a record name are passed over, and several for one record count once.
    std::unordered_set<std::string> names;
    for (const auto& delivered : center_.deliveredNotifications())
        if (auto name = queryNotificationRecordName(delivered.request.content.userInfo))
            names.insert(std::move(*name));
    return names;
}

void UserNotificationScheduler::schedule(const std::vector<PlannedLocalNotification>& plan,
                                         AppLanguage language) {
    // The permission is asked once for the whole plan, and not at all when the plan is empty.
    if (plan.empty() || !center_.notificationSettings().permitsPosting())
        return;
    for (const auto& planned : plan) {
        auto texts = localNotificationContent(planned.kind, language);
        NotificationRequest request;
        request.identifier = planned.id;
        request.content.title = std::move(texts.title);
        request.content.body = std::move(texts.body);
        request.content.sound = true;
        // The try stands inside the loop so that a refused request does not end it; an exception
        // of another type still does.
        try {
            center_.add(request);
        } catch (const NotificationCenterError&) {
            // Only this one is lost; the plan goes on.
        }
    }
}

} // namespace tandri
