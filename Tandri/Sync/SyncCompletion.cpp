/*
 * Closes a run after its cloud phase: expired tombstones are purged first, then the untaken child
 * tasks are joined, the hard deletes leave the store, notifications go out and the run finishes.
 * The purge gathers candidates from the store and the cloud list, lets findExpiredMirrorTombstones
 * choose, and deletes in the cloud before the store. A failure in the purge is logged and the
 * remaining steps still run, while a cancellation passes through to the caller.
 */
#include "Tandri/Sync/SyncCompletion.h"

#include "Platform/CloudKit/CloudError.h"
#include "Tandri/Calendar/MirrorTombstoneExpiry.h"
#include "Tandri/Sync/CloudMirrorDeletion.h"
#include "Tandri/Sync/SyncLocalStore.h"
#include "Tandri/Sync/SyncLogger.h"
#include "Tandri/Sync/SyncMerges.h"

#include <set>
#include <unordered_set>

namespace tandri {

namespace {

using platform::persistence::FetchDescriptor;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;

std::string localizedDescription(const std::exception& error) {
    // A CloudError carries its own description; any other exception falls back to what().
    if (const auto* cloudError = dynamic_cast<const platform::cloudkit::CloudError*>(&error))
        return cloudError->localizedDescription();
    return error.what();
}

// The own stored mirrors that decide whether a key's tombstones expire: the
// deleted ones, and the live ones sharing a key with a deleted one here or
// in the cloud list. Every other key has nothing to expire, and handing out
// all own mirrors would have the next save compare each of them.
Mirrors storedMirrorsOfDeletedKeys(SyncRun& run, const std::string& memberID,
                                   const std::optional<Mirrors>& cloudMirrors) {
    // The set takes each key once, whether its deletion is known from keysOf, from the cloud list
    // or from both.
    std::set<std::string> keys = run.services.cloudKit->deletedOwnMirrorKeys().keysOf(memberID, run.context);
    if (cloudMirrors)
        for (const auto& mirror : *cloudMirrors)
            if (mirror->deletedAt)
                keys.insert(mirror->mirrorKey);
    Mirrors deleted, live;
    // The look-up goes by key alone, so mirrors of other owners can come back too and are filtered
    // out below.
    for (const auto& holders : run.context.fetchEach(&EventMirror::mirrorKey, {keys.begin(), keys.end()}))
        for (const auto& holder : holders)
            if (holder->ownerMemberID == memberID)
                (holder->deletedAt ? deleted : live).push_back(holder);
    deleted.insert(deleted.end(), live.begin(), live.end());
    return deleted;
}

void purgeExpiredTombstones(SyncRun& run, const SyncLocalPhase& local, const SyncCloudState& state) {
    const std::string memberID = run.settings.currentMemberID().get();
    const Mirrors expired = findExpiredMirrorTombstones(
        storedMirrorsOfDeletedKeys(run, memberID, local.keys.fetchedOwnMirrors), local.keys.fetchedOwnMirrors,
        *local.plan.currentKeys, *local.keys.uploadedShadowIDs, local.keys.knownCalendarIDs, run.runStart());
    if (expired.empty())
        return;
    CloudKitCoupleSpaceService& cloud = *run.services.cloudKit;
    try {
        // Cloud first, store last: if a cloud deletion throws, the stored tombstones are still
        // there for the next run to find.
        cloud.deleteOwnZoneCommentsForSync(findCommentsOfMirrors(
            SyncMerges::flattenZoneComments(ownZoneEntries(state.zoneComments, cloud)), expired));
        run.throwIfCancelled();
        deleteOwnMirrorsFromCloud(cloud, {expired.begin(), expired.end()});
        run.throwIfCancelled();
        purgeExpiredMirrorTombstones(expired, memberID, run.context);
    } catch (const std::exception& error) {
        // A failure that comes with a cancellation leaves as the cancellation instead of being
        // logged as a purge to retry.
        run.throwIfCancelled();
        logSyncMessage("foregroundSync expired tombstone purge failed; retrying next sync error=" +
                       localizedDescription(error));
        return;
    }
    run.mark("cloudExpiredTombstonesPurged count=" + std::to_string(expired.size()));
}

} // namespace

void completeCloudRun(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                      const SyncCloudState& state) {
    purgeExpiredTombstones(run, local, state);
    tasks.cancelAndJoinUntaken();
    // All hard deletes go here, uploaded ones included, whereas endWithoutCloud removes just the
    // never uploaded ones.
    SyncLocalStore::removeHardDeletes(local.keys.hardDeleteMirrors, run.context);
    run.services.notificationStep.deliverLocalNotifications(run.context, run.settings, run.runStart());
    run.finish();
}

void purgeExpiredMirrorTombstones(const Mirrors& tombstones, const std::string& memberID,
                                  platform::persistence::ModelContext& context) {
    std::unordered_set<std::string> keys;
    for (const auto& tombstone : tombstones)
        keys.insert(tombstone->mirrorKey);
    for (const auto& comment :
         findCommentsOfMirrors(context.fetch(FetchDescriptor<EventComment>()), tombstones))
        context.remove(comment);
    for (const auto& stored : SyncLocalStore::fetchMirrorsOfOwner(memberID, context))
        if (keys.contains(stored->mirrorKey) && stored->deletedAt)
            context.remove(stored);
    // A shadow's id is the key of its mirror, so the same key set serves both.
    SyncLocalStore::deleteShadowsByID(keys, context);
    context.save();
}

// Keeps the purge to comments read from the service's own zone; with no entry from that zone the
// result is empty.
ZoneComments ownZoneEntries(const ZoneComments& zoneComments, const CloudKitCoupleSpaceService& cloud) {
    ZoneComments own;
    for (const auto& entry : zoneComments)
        if (entry.first == cloud.zoneID())
            own.push_back(entry);
    return own;
}

} // namespace tandri
