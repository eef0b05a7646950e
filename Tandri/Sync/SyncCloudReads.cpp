/*
 * Starts the reads of the partner's zones side by side and, on the Mac, brings the stored own
 * mirrors up to date meanwhile. The zones and the last merge's generation are settled first on the
 * calling thread, then copied into the reads. Results and failures stay in the pending reads until
 * a later step takes them.
 */
#include "Tandri/Sync/SyncCloudReads.h"

#include "Platform/CloudKit/CloudError.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Sync/SyncLocalStore.h"

#include <unordered_set>

namespace tandri {

namespace {

using platform::CancellationToken;
using platform::cloudkit::ZoneID;

// The service's reads take no token: one cancelled before it began does not begin.
template <class Read> auto unlessCancelled(const CancellationToken& token, Read read) {
    // A cancel that comes after this check does not stop the read, so joining the tasks waits for
    // it to end. The error thrown here surfaces in take(), like any other failure of the read.
    if (token.isCancelled())
        throw platform::cloudkit::CloudError(platform::cloudkit::CloudErrorCode::operationCancelled);
    return read();
}

} // namespace

std::vector<ZoneID> selectActiveSharedZones(const std::vector<ZoneID>& acceptedZoneIDs,
                                            const std::optional<std::string>& partnerID) {
    std::vector<ZoneID> active;
    if (!partnerID)
        return active;
    // Several zones of the same owner are all kept; an empty result is possible even with a
    // partner.
    for (const ZoneID& zone : acceptedZoneIDs)
        if (zone.ownerName == *partnerID)
            active.push_back(zone);
    return active;
}

SyncCloudReads startCloudReads(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                               const SyncCloudState& state) {
    const auto zones = selectActiveSharedZones(state.acceptedZoneIDs, state.resolvedPartnerID());
    run.mark("cloudActiveSharedZones selected=" + std::to_string(zones.size()));
    // Each read captures its own copies of this and of the zones, since it may still run after
    // this function has returned.
    const auto cloud = run.services.cloudKit;
    SyncCloudReads reads;
    reads.accessRequests = tasks.start<std::vector<std::shared_ptr<CalendarAccessRequest>>>(
        [cloud, zones](const CancellationToken& token) {
            return unlessCancelled(token, [&] { return cloud->fetchCalendarAccessRequests(zones); });
        });
    // From the records the last merge kept, so that the read tells only what changed since.
    std::optional<SharedEventMirrors::ZoneGeneration> since;
    // Without a remembered merge, since stays empty and the read has no earlier generation to
    // build on.
    if (const auto& merged = cloud->mergedSharedMirrors())
        since = SharedEventMirrors::ZoneGeneration{merged->zoneID, merged->generation};
    reads.sharedMirrors =
        tasks.start<SharedEventMirrors>([cloud, zones, since](const CancellationToken& token) {
            return unlessCancelled(token, [&] { return cloud->fetchSharedEventMirrors(zones, since); });
        });
    reads.comments = tasks.start<ZoneComments>([cloud, zones](const CancellationToken& token) {
        return unlessCancelled(token, [&] { return cloud->fetchEventComments(zones); });
    });
    reads.invitations = tasks.start<std::vector<std::shared_ptr<EventInvitation>>>(
        [cloud, zones](const CancellationToken& token) {
            return unlessCancelled(token, [&] { return cloud->fetchEventInvitations(zones); });
        });
    reads.memberProfiles =
        tasks.start<std::vector<CloudKitMemberProfile>>([cloud, zones](const CancellationToken& token) {
            return unlessCancelled(token, [&] { return cloud->fetchMemberProfiles(zones); });
        });

    // Absent when the own zone was not read in this run; the import is then skipped, because it
    // would remove stored mirrors that are missing from an incomplete list.
    const auto& fetched = local.keys.fetchedOwnMirrors;
    if (run.runsOnMac() && fetched) {
        const auto mirrors = mergeMirrorsByKey(local.plan.mirrorsToUpsert, *fetched);
        importOwnCloudMirrors(mirrors, run.context, run.settings.currentMemberID().get());
        run.mark("cloudOwnMirrorsImported count=" + std::to_string(fetched->size()) +
                 " persisted=" + std::to_string(mirrors.size()));
    }
    return reads;
}

void importOwnCloudMirrors(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                           platform::persistence::ModelContext& context, const std::string& memberID) {
    std::unordered_set<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.insert(mirror->mirrorKey);
    // Matching goes by mirrorKey alone. An empty list therefore removes every stored mirror of the
    // member.
    for (const auto& stored : SyncLocalStore::fetchMirrorsOfOwner(memberID, context))
        if (!keys.contains(stored->mirrorKey))
            context.remove(stored);
    SyncLocalStore::upsertMirrors(mirrors, context);
}

} // namespace tandri
