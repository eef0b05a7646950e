/*
 * Works out from the stored records which notifications are due, without posting or saving
 * anything. planLocalNotifications runs one Planner over comments, invitations and history
 * requests; each pass filters by who acted, the record's state and its time, and appends to one
 * shared list. sorted() then orders that list by time and hands it out. The passes have to run in
 * their present order, because the stable sort keeps it for entries of equal time.
 */
#include "Tandri/App/LocalNotificationPlan.h"

#include "Tandri/App/ModelIndexByID.h"
#include "Tandri/App/PartnerNudge.h"

#include <algorithm>

namespace tandri {

namespace {

using Kind = LocalNotificationKind;

// The cloud record name is preferred and the id only stands in when there is none. The name must
// come out just as it does for the push, or the lookup among the seen names misses and the
// invitation is told twice.
std::string nudgeRecordName(PartnerNudgeKind kind, const EventInvitation& invitation) {
    return PartnerNudge::recordName(kind, invitation.cloudKitRecordName.value_or(invitation.id));
}

// Holds the member id and the seen names by reference, so both must outlive it;
// planLocalNotifications uses it only within its own call.
class Planner {
public:
    Planner(const std::string& memberID, platform::Date since, const std::unordered_set<std::string>& seen)
        : memberID_(memberID), since_(since), seen_(seen) {}

    void addComments(const std::vector<std::shared_ptr<EventComment>>& comments,
                     const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
        // The index points into the mirrors without owning them, which holds as long as the
        // caller's list does.
        const auto mirrorByID = indexByID(mirrors);
        for (const auto& comment : comments) {
            // A comment is looked up under its own record name, not a nudge name as invitations
            // are.
            if (seen_.contains(comment->cloudKitRecordName.value_or(comment->id)) || comment->deletedAt ||
                comment->authorMemberID == memberID_ || !isNew(comment->createdAt))
                continue;
            // Only comments on the member's own events are told. A comment whose mirror isn't in
            // the list is dropped too, since neither the owner nor the title is known.
            const auto mirror = mirrorByID.find(comment->eventMirrorID);
            if (mirror == mirrorByID.end() || mirror->second->ownerMemberID != memberID_)
                continue;
            add("comment-" + comment->id,
                Kind::PartnerCommentedOnMyEvent{mirror->second->title, comment->body}, comment->createdAt);
        }
    }

    // Timed by createdAt and only while still pending: an invitation that was answered or archived
    // before this pass is not announced, however new it is.
    void addInvitationsReceived(const std::vector<std::shared_ptr<EventInvitation>>& invitations) {
        for (const auto& invitation : invitations)
            if (invitation->inviteeMemberID == memberID_ && invitation->creatorMemberID != memberID_ &&
                !invitation->archivedAt && invitation->status() == InvitationStatus::pending &&
                isNew(invitation->createdAt) &&
                !seen_.contains(nudgeRecordName(PartnerNudgeKind::invitationReceived, *invitation)))
                add("invite-resp-" + invitation->id, Kind::InvitationReceived{invitation->title},
                    invitation->createdAt);
    }

    void addInvitationAnswers(const std::vector<std::shared_ptr<EventInvitation>>& invitations) {
        for (const auto& invitation : invitations) {
            // Answers go by updatedAt, because the invitation itself may be much older: one
            // created before since and accepted after it still counts.
            if (invitation->creatorMemberID != memberID_ || !isNew(invitation->updatedAt))
                continue;
            // Any other status plans nothing. The suffix keeps the two answers apart, so
            // "invite-resp-7-accepted" doesn't replace "invite-resp-7-declined".
            if (invitation->status() == InvitationStatus::accepted)
                addAnswer(*invitation, PartnerNudgeKind::invitationAccepted, "-accepted",
                          Kind::InvitationAccepted{invitation->title});
            else if (invitation->status() == InvitationStatus::declined)
                addAnswer(*invitation, PartnerNudgeKind::invitationDeclined, "-declined",
                          Kind::InvitationDeclined{invitation->title});
        }
    }

    // History requests have no push, so the seen names play no part.
    void addHistoryRequests(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests) {
        for (const auto& request : requests) {
            const auto status = request->status();
            // The source decides the direction: requests from the private owner zone are read only
            // as the partner asking the member, those from elsewhere only as answers to the
            // member's own request.
            if (request->source() == CalendarAccessRequestSource::privateOwnerZone) {
                if (request->ownerMemberID == memberID_ && request->requesterMemberID != memberID_ &&
                    status == CalendarAccessRequestStatus::pending && isNew(request->createdAt))
                    add("access-resp-" + request->id, Kind::AccessRequestReceived{}, request->createdAt);
            } else if (request->requesterMemberID == memberID_ &&
                       status != CalendarAccessRequestStatus::pending && isNew(request->updatedAt)) {
                // Every status other than pending and approved is told as declined.
                const bool approved = status == CalendarAccessRequestStatus::approved;
                add("access-ans-" + request->id + (approved ? "-approved" : "-declined"),
                    Kind::AccessRequestAnswered{approved}, request->updatedAt);
            }
        }
    }

    // Callable only on an expiring planner, as it moves the list out and leaves nothing dependable
    // behind; hence the std::move at the call.
    std::vector<PlannedLocalNotification> sorted() && {
        std::ranges::stable_sort(planned_, {}, &PlannedLocalNotification::occurredAt);
        return std::move(planned_);
    }

private:
    // The kind is passed as the bare variant, and add wraps it into a LocalNotificationKind.
    void addAnswer(const EventInvitation& invitation, PartnerNudgeKind nudge, const char* suffix,
                   decltype(Kind::value) kind) {
        if (!seen_.contains(nudgeRecordName(nudge, invitation)))
            add("invite-resp-" + invitation.id + suffix, std::move(kind), invitation.updatedAt);
    }
    bool isNew(platform::Date date) const { return date > since_; }
    void add(std::string id, decltype(Kind::value) kind, platform::Date occurredAt) {
        planned_.push_back({.id = std::move(id), .kind = {std::move(kind)}, .occurredAt = occurredAt});
    }

    const std::string& memberID_;
    platform::Date since_;
    const std::unordered_set<std::string>& seen_;
    std::vector<PlannedLocalNotification> planned_;
};

} // namespace

std::vector<PlannedLocalNotification>
planLocalNotifications(const std::vector<std::shared_ptr<EventComment>>& comments,
                       const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                       const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                       const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                       const std::string& currentMemberID, std::optional<platform::Date> since,
                       const std::unordered_set<std::string>& seenPushRecordNames) {
    if (!since)
        return {};
    Planner planner(currentMemberID, *since, seenPushRecordNames);
    planner.addComments(comments, mirrors);
    planner.addInvitationsReceived(invitations);
    planner.addInvitationAnswers(invitations);
    planner.addHistoryRequests(requests);
    return std::move(planner).sorted();
}

} // namespace tandri
