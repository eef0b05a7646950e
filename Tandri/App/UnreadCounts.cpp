#include "Tandri/App/UnreadCounts.h"

#include "Tandri/Model/CalendarAccessRequestListPolicy.h"
#include "Tandri/Model/InvitationListRules.h"

#include <unordered_set>

namespace tandri {

bool isUnreadComment(const EventComment& comment, const std::string& currentMemberID,
                     std::optional<platform::Date> lastSeen) {
    return !comment.deletedAt && comment.authorMemberID != currentMemberID &&
           (!lastSeen || comment.createdAt > *lastSeen);
}

int countUnreadComments(const std::vector<std::shared_ptr<EventComment>>& comments,
                        const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                        const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                        const std::string& currentMemberID, std::optional<platform::Date> lastSeen) {
    std::unordered_set<std::string> threadKeys;
    for (const auto& mirror : mirrors)
        threadKeys.insert(mirror->id);
    for (const auto& invitation : invitations)
        threadKeys.insert(invitation->id);
    int count = 0;
    for (const auto& comment : comments)
        if (threadKeys.contains(comment->eventMirrorID) &&
            isUnreadComment(*comment, currentMemberID, lastSeen))
            ++count;
    return count;
}

int countPendingActions(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                        const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                        const std::string& currentMemberID, platform::Date now,
                        const platform::Calendar& calendar) {
    int count = 0;
    for (const auto& invitation : invitations)
        if (!invitation->archivedAt && isOpenIncomingInvitation(*invitation, currentMemberID, now, calendar))
            ++count;
    return count +
           static_cast<int>(CalendarAccessRequestListPolicy::pendingIncomingRequests(requests).size());
}

} // namespace tandri
