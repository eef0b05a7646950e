/*
 * Counts unread comments and the actions that wait for the member's answer. isUnreadComment judges
 * a single comment by itself; countUnreadComments adds the check that the comment's thread still
 * exists. Nothing is kept between calls.
 */
#include "Tandri/App/UnreadCounts.h"

#include "Tandri/Model/CalendarAccessRequestListPolicy.h"
#include "Tandri/Model/InvitationListRules.h"

#include <algorithm>
#include <string_view>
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
    // Only the threads of unread comments are looked for, by view: copying the
    // ID of every mirror of a couple's years cost the root view more than the
    // rest of its badges together.
    std::vector<const EventComment*> unread;
    // The set holds views into the comments' own IDs, so the comments must stay unchanged until
    // the count is done.
    std::unordered_set<std::string_view> unreadThreads;
    for (const auto& comment : comments)
        if (isUnreadComment(*comment, currentMemberID, lastSeen)) {
            unread.push_back(comment.get());
            unreadThreads.insert(comment->eventMirrorID);
        }
    // Spares the walk over mirrors and invitations when nothing is unread.
    if (unread.empty())
        return 0;
    std::unordered_set<std::string_view> existingThreads;
    // The ID must come by reference: existingThreads keeps a view of it, which a copy would leave
    // dangling.
    const auto keepIfUnread = [&](const std::string& id) {
        if (unreadThreads.contains(id))
            existingThreads.insert(id);
    };
    for (const auto& mirror : mirrors)
        keepIfUnread(mirror->id);
    for (const auto& invitation : invitations)
        keepIfUnread(invitation->id);
    // Counts comments, not threads: unread comments in threads A, A and B, with a mirror for A
    // alone, give 2.
    return static_cast<int>(std::count_if(unread.begin(), unread.end(), [&](const EventComment* comment) {
        return existingThreads.contains(comment->eventMirrorID);
    }));
}

int countPendingActions(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                        const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                        const std::string& currentMemberID, platform::Date now,
                        const platform::Calendar& calendar) {
    int count = 0;
    for (const auto& invitation : invitations)
        if (!invitation->archivedAt && isOpenIncomingInvitation(*invitation, currentMemberID, now, calendar))
            ++count;
    // The member, the time and the calendar bear on the invitations only; the requests are left to
    // the policy.
    return count +
           static_cast<int>(CalendarAccessRequestListPolicy::pendingIncomingRequests(requests).size());
}

} // namespace tandri
