/*
 * Sends one event comment to the database that holds its event. For an own event the zone and then
 * its share root are made ready before saving, because shared records name that root as parent;
 * for the partner's event an already accepted zone is looked up.
 */
#include "Tandri/Sync/CommentCloudUpload.h"

#include <memory>

namespace tandri {

void uploadEventComment(CloudKitCoupleSpaceService& cloud, const EventComment& comment,
                        const EventCommentAnchor& anchor, const std::string& currentMemberID) {
    const std::vector<std::shared_ptr<EventComment>> comments{std::make_shared<EventComment>(comment)};
    if (anchor.ownerMemberID == currentMemberID) {
        cloud.ensureZone();
        cloud.ensureShareRoot(currentMemberID);
        cloud.saveCommentsForSync(comments, cloud.zoneID(), cloud.container().privateCloudDatabase());
        return;
    }
    const auto zone = cloud.acceptedSharedZoneIDForEvent(anchor.recordName);
    cloud.saveCommentsForSync(comments, zone, cloud.container().sharedCloudDatabase());
}

} // namespace tandri
