/*
 * Deletes stored objects in bulk by the member IDs they carry. Both operations run deleteWhere
 * once or more per type with a test on the ID fields, then save the context once at the end, so
 * the deletions of all types are saved together. The purge names the members to remove, while the
 * prune removes whoever isThirdPartyMemberID reports as an outsider.
 */
#include "Tandri/Model/ModelStoreOperations.h"

#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Sharing/MemberIdentityRules.h"

namespace tandri {

using platform::persistence::ModelContext;

namespace {

// Deletes every object of type T that the test picks; returns how many.
template <class T, class Test> std::size_t deleteWhere(ModelContext& context, Test test) {
    std::size_t deleted = 0;
    // The fetch has no filter, so each object of the type is loaded and tested in memory.
    for (const auto& object : context.fetch<T>())
        if (test(*object)) {
            context.remove(object);
            ++deleted;
        }
    return deleted;
}

} // namespace

void purgeLocalMemberData(const std::unordered_set<std::string>& memberIDs, ModelContext& context) {
    // This return also skips the save, so changes already pending in the context stay pending.
    if (memberIDs.empty())
        return;
    const auto isPurged = [&](const std::string& memberID) { return memberIDs.contains(memberID); };
    std::unordered_set<std::string> deletedMirrorIDs;
    // The test also records the id of each mirror it picks. This pass must come before the
    // comments, which know their thread only by that id.
    deleteWhere<EventMirror>(context, [&](const EventMirror& mirror) {
        if (!isPurged(mirror.ownerMemberID))
            return false;
        deletedMirrorIDs.insert(mirror.id);
        return true;
    });
    if (!deletedMirrorIDs.empty())
        deleteWhere<EventComment>(context, [&](const EventComment& comment) {
            return deletedMirrorIDs.contains(comment.eventMirrorID);
        });
    // The pass above covers the threads of purged owners; this one takes the purged members'
    // comments on other members' mirrors.
    deleteWhere<EventComment>(context,
                              [&](const EventComment& comment) { return isPurged(comment.authorMemberID); });
    deleteWhere<EventInvitation>(context, [&](const EventInvitation& invitation) {
        return isPurged(invitation.creatorMemberID) || isPurged(invitation.inviteeMemberID);
    });
    deleteWhere<CalendarAccessRequest>(context, [&](const CalendarAccessRequest& request) {
        return isPurged(request.requesterMemberID) || isPurged(request.ownerMemberID);
    });
    context.save();
}

void pruneForeignMemberRecords(const std::string& ownMemberID,
                               const std::optional<std::string>& partnerMemberID, ModelContext& context) {
    const auto isOutsider = [&](const std::string& memberID) {
        return isThirdPartyMemberID(memberID, ownMemberID, partnerMemberID);
    };
    std::size_t deleted = deleteWhere<EventComment>(
        context, [&](const EventComment& comment) { return isOutsider(comment.authorMemberID); });
    deleted += deleteWhere<EventInvitation>(context, [&](const EventInvitation& invitation) {
        // One outsider on either side is enough, even if the other side is the user.
        return isOutsider(invitation.creatorMemberID) || isOutsider(invitation.inviteeMemberID);
    });
    deleted += deleteWhere<CalendarAccessRequest>(context, [&](const CalendarAccessRequest& request) {
        return isOutsider(request.requesterMemberID) || isOutsider(request.ownerMemberID);
    });
    if (deleted > 0)
        context.save();
}

} // namespace tandri
