/*
 * Gives the comment steps their common reads and their upload. The two reads filter and order rows
 * of the local store, and the upload takes one comment to the database where its thread lives,
 * chosen by who owns the anchor.
 */
#include "Tandri/Probes/CommentProbeSupport.h"

#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Probes/ProbeStoreRows.h"

#include <algorithm>

namespace tandri {

std::shared_ptr<EventInvitation> latestAcceptedInvitation(platform::persistence::ModelContext& context) {
    std::shared_ptr<EventInvitation> latest;
    for (const auto& invitation : everyStoredRow<EventInvitation>(context)) {
        if (invitation->statusRawValue != "accepted" || invitation->archivedAt)
            continue;
        // Equal creation times fall back to the id, so the result does not depend on the order of
        // the rows: of "a" and "b" made at once, "b" wins.
        if (!latest || invitation->createdAt > latest->createdAt ||
            (invitation->createdAt == latest->createdAt && invitation->id > latest->id))
            latest = invitation;
    }
    return latest;
}

std::vector<std::shared_ptr<EventComment>>
liveCommentsForAnchor(const std::string& anchorKey, platform::persistence::ModelContext& context) {
    std::vector<std::shared_ptr<EventComment>> live;
    for (const auto& comment : everyStoredRow<EventComment>(context))
        if (comment->eventMirrorID == anchorKey && !comment->deletedAt)
            live.push_back(comment);
    std::stable_sort(live.begin(), live.end(),
                     [](const auto& a, const auto& b) { return a->createdAt < b->createdAt; });
    return live;
}

void uploadProbeComment(const std::shared_ptr<EventComment>& comment, const EventCommentAnchor& anchor,
                        AppServices& services, const SettingsStore& settings) {
    CloudKitCoupleSpaceService& service = *services.cloudKitService();
    const std::string& me = settings.currentMemberID().get();
    // The owner's thread lies in the private database, where the zone must exist before its root,
    // and both before the comment.
    if (me == anchor.ownerMemberID) {
        service.ensureZone();
        service.ensureShareRoot(me);
        service.saveCommentsForSync({comment}, service.zoneID(), service.container().privateCloudDatabase());
        return;
    }
    // Anyone else reaches the thread through the shared database, in the accepted zone found by
    // the event's record name.
    const auto zoneID = service.acceptedSharedZoneIDForEvent(anchor.recordName);
    service.saveCommentsForSync({comment}, zoneID, service.container().sharedCloudDatabase());
}

// Two bodies "Hi" and "Ok" give "Hi|Ok"; an empty list gives an empty string.
std::string joinedCommentBodies(const std::vector<std::shared_ptr<EventComment>>& comments) {
    std::string bodies;
    for (std::size_t i = 0; i < comments.size(); ++i)
        bodies += (i > 0 ? "|" : "") + probeValueText(comments[i]->body);
    return bodies;
}

} // namespace tandri
