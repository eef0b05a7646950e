#include "Tandri/Sync/CloudMirrorDeletion.h"

#include "Tandri/Cloud/CloudKitErrorPredicates.h"

namespace tandri {

namespace {

// False when the call failed only because a record was gone.
bool deleteUnlessOneIsGone(CloudKitCoupleSpaceService& cloud,
                           const std::vector<std::shared_ptr<const EventMirror>>& mirrors) {
    try {
        cloud.deleteMirrorsForSync(mirrors);
        return true;
    } catch (const std::exception& error) {
        if (!isUnknownItemError(error))
            throw;
        return false;
    }
}

} // namespace

void deleteOwnMirrorsFromCloud(CloudKitCoupleSpaceService& cloud,
                               const std::vector<std::shared_ptr<const EventMirror>>& mirrors) {
    if (deleteUnlessOneIsGone(cloud, mirrors))
        return;
    // The failed call stopped at the missing record; the rest go one by one.
    for (const auto& mirror : mirrors)
        deleteUnlessOneIsGone(cloud, {mirror});
}

} // namespace tandri
