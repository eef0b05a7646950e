#include "Tandri/App/NotificationDelivery.h"

#include <algorithm>
#include <exception>

namespace tandri {

NotificationDelivery::NotificationDelivery(LocalNotificationScheduling& scheduler) : scheduler_(scheduler) {}

void NotificationDelivery::deliverLocalNotifications(platform::persistence::ModelContext& context,
                                                     SettingsStore& settings,
                                                     platform::Date runStart) noexcept {
    std::vector<std::shared_ptr<EventComment>> comments;
    std::vector<std::shared_ptr<EventMirror>> mirrors;
    std::vector<std::shared_ptr<EventInvitation>> invitations;
    std::vector<std::shared_ptr<CalendarAccessRequest>> requests;
    try {
        comments = context.fetch<EventComment>();
        mirrors = context.fetch<EventMirror>();
        invitations = context.fetch<EventInvitation>();
        requests = context.fetch<CalendarAccessRequest>();
    } catch (const std::exception&) {
        // Nothing of the window was read: lastNotifiedAt stays, so the next
        // pass posts it.
        return;
    }

    const auto& seenNames = settings.seenPushRecordNames().get();
    std::unordered_set<std::string> seen(seenNames.begin(), seenNames.end());
    const auto plan = [&] {
        return planLocalNotifications(comments, mirrors, invitations, requests, settings.currentMemberID(),
                                      settings.lastNotifiedAt(), seen);
    };
    auto planned = plan();
    if (std::ranges::any_of(planned, [](const auto& entry) { return entry.kind.mayAlsoHaveBeenPushed(); })) {
        // Only for this pass: a push still on screen is not a handled one.
        if (auto delivered = scheduler_.deliveredPushRecordNames(); !delivered.empty()) {
            seen.merge(delivered);
            planned = plan();
        }
    }
    if (!planned.empty())
        scheduler_.schedule(planned, settings.appLanguage());
    // Also without permission: what could not be shown now is not shown later.
    settings.setLastNotifiedAt(runStart);
}

} // namespace tandri
