/*
 * Compares local invitations and requests with the device calendar and with their cloud copies,
 * and picks out the records that need action. The cancellation pass changes the invitations it is
 * given and returns a seen set, which the caller must feed into the next run. The other functions
 * only select: they return pointers to the same objects in input order and leave marking and
 * uploading to the caller.
 */
#include "Tandri/Model/InvitationAndRequestReconciliation.h"

#include <algorithm>
#include <unordered_map>

namespace tandri {

namespace {

// The status of each cloud copy by id; the first copy of an id wins.
template <class Record> auto cloudStatusesByID(const std::vector<std::shared_ptr<Record>>& cloudRecords) {
    // The decltype operand is never evaluated, so naming front() is fine even when the vector is
    // empty.
    std::unordered_map<std::string, decltype(cloudRecords.front()->status())> statuses;
    for (const auto& record : cloudRecords)
        statuses.try_emplace(record->id, record->status());
    return statuses;
}

} // namespace

AcceptedInvitationCancellation cancelAcceptedInvitationsWithDeletedLocalEvents(
    const Invitations& invitations, const std::set<std::string>& previousSeenInvitationIDs,
    bool hasFullCalendarAccess, platform::Date now,
    const std::function<bool(const EventInvitation&)>& localEventExists) {
    // Handing back the old set keeps the memory of seen events, so a deletion can still be noticed
    // once access returns.
    if (!hasFullCalendarAccess)
        return {{}, previousSeenInvitationIDs};
    AcceptedInvitationCancellation result;
    for (const auto& invitation : invitations) {
        if (invitation->status() != InvitationStatus::accepted)
            continue;
        // An event must be seen in one run and gone in a later one: with "x" in the previous set
        // and no event now, "x" is canceled. An accepted invitation whose event was never seen
        // stays accepted and stays out of the new set.
        if (localEventExists(*invitation)) {
            result.seenInvitationIDs.insert(invitation->id);
        } else if (previousSeenInvitationIDs.contains(invitation->id)) {
            invitation->setStatus(InvitationStatus::canceled);
            invitation->updatedAt = now;
            result.cancelled.push_back(invitation);
        }
    }
    return result;
}

CalendarAccessRequests requestsWithUnsyncedAnswers(const CalendarAccessRequests& localRequests,
                                                   const CalendarAccessRequests& cloudRequests,
                                                   const std::string& memberID) {
    const auto cloudStatuses = cloudStatusesByID(cloudRequests);
    CalendarAccessRequests result;
    for (const auto& request : localRequests) {
        if (request->ownerMemberID != memberID ||
            request->source() != CalendarAccessRequestSource::privateOwnerZone ||
            request->status() == CalendarAccessRequestStatus::pending)
            continue;
        const auto cloud = cloudStatuses.find(request->id);
        // A missing cloud copy counts as unsynced here, while invitationsWithUnsyncedResponses
        // skips an invitation that has none.
        if (cloud == cloudStatuses.end() || cloud->second == CalendarAccessRequestStatus::pending)
            result.push_back(request);
    }
    return result;
}

Invitations invitationsWithUnsyncedResponses(const Invitations& localInvitations,
                                             const Invitations& cloudInvitations,
                                             const std::string& memberID) {
    const auto cloudStatuses = cloudStatusesByID(cloudInvitations);
    Invitations result;
    for (const auto& invitation : localInvitations) {
        // The member's own invitations are left out here; invitationsNeedingUpload selects those
        // by their upload flag, without looking at cloud copies.
        if (invitation->creatorMemberID == memberID || invitation->status() == InvitationStatus::pending)
            continue;
        const auto cloud = cloudStatuses.find(invitation->id);
        if (cloud != cloudStatuses.end() && cloud->second == InvitationStatus::pending)
            result.push_back(invitation);
    }
    return result;
}

Invitations invitationsNeedingUpload(const Invitations& invitations, const std::string& creatorMemberID) {
    Invitations result;
    std::copy_if(invitations.begin(), invitations.end(), std::back_inserter(result),
                 [&](const auto& invitation) {
                     return invitation->creatorMemberID == creatorMemberID && invitation->needsCloudKitUpload;
                 });
    return result;
}

} // namespace tandri
