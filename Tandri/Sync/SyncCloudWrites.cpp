/*
 * Brings the cloud up to date with what the local phase planned, then leaves shared zones that the
 * pairing no longer wants. The planned mirrors and the deletions found by reconciling are first
 * narrowed to those the cloud needs; what remains decides whether the run uploads, merely prepares
 * the share, or skips writing. Shadows record what was sent, so they are stamped after the mirror
 * uploads and deletions, not before. Cancellation is checked between the cloud calls, and a
 * cancelled run leaves the later steps undone.
 */
#include "Tandri/Sync/SyncCloudWrites.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Model/CalendarAccessRequestListPolicy.h"
#include "Tandri/Model/ModelStoreOperations.h"
#include "Tandri/Sync/CloudMirrorDeletion.h"
#include "Tandri/Sync/SyncLocalStore.h"

namespace tandri {

namespace {

using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
using StoredMirrors = OwnRecordKeys::StoredMirrors;

// A mirror that was never uploaded has nothing to delete in the cloud and is left out.
// uploadedShadowIDs must be set whenever there are hard deletes, as it is read without a check.
StoredMirrors uploadedHardDeletes(const OwnRecordKeys& keys) {
    StoredMirrors deletes;
    for (const auto& mirror : keys.hardDeleteMirrors)
        if (keys.uploadedShadowIDs->contains(mirror->mirrorKey))
            deletes.push_back(mirror);
    return deletes;
}

// Only on a first upload, when the whole own zone was read: its live mirrors
// of events that are gone become deletions. Only calendars read in full,
// inside the interval read, can tell that an event is gone.
Mirrors reconcileTombstones(SyncRun& run, const SyncLocalPhase& local) {
    // Reading currentKeys below without a check relies on the plan having set it for such a run.
    const OwnRecordKeys& keys = local.keys;
    if (!keys.noUploadedShadows || !keys.fetchedOwnMirrors)
        return {};
    const auto& read = local.start.localEvents;
    Mirrors tombstones = run.services.eventMirrorService.deletedMirrorsForVanishedEvents(
        *local.plan.currentKeys, {keys.fetchedOwnMirrors->begin(), keys.fetchedOwnMirrors->end()},
        read.calendarIDsReadInFull(), read.readInterval, run.runStart());
    run.mark("cloudOwnMirrorsReconciled cloud=" + std::to_string(keys.fetchedOwnMirrors->size()) +
             " tombstones=" + std::to_string(tombstones.size()));
    return tombstones;
}

// Nothing known about the cloud's copies stays distinct from an empty map, which says the cloud is
// known to hold none.
std::optional<MirrorsByKey> cloudCopiesByKey(const OwnRecordKeys& keys) {
    if (!keys.knownOwnCloudMirrors)
        return std::nullopt;
    MirrorsByKey byKey;
    // With two mirrors of one key, the first in the list wins.
    for (const auto& mirror : *keys.knownOwnCloudMirrors)
        byKey.emplace(mirror->mirrorKey, mirror);
    return byKey;
}

// Without uploads, a never-uploaded shadow whose key the own zone holds
// counts as uploaded; uploaded ones keep what they sent. The planned shadows
// stay as planned, for the next run may hand them out again: a stamped one is
// a copy. The local phase stored the same shadows the same way, so with none
// stamped the upsert would write nothing.
void stampShadowsFoundInCloud(SyncRun& run, const SyncLocalPhase& local) {
    const auto& cloudMirrors = local.keys.knownOwnCloudMirrors;
    if (!cloudMirrors)
        return;
    std::unordered_set<std::string> cloudKeys;
    for (const auto& mirror : *cloudMirrors)
        cloudKeys.insert(mirror->mirrorKey);
    // This copies the list but shares the shadows, which is why a stamped one must be replaced by
    // a new object and not edited.
    Shadows shadows = local.plan.plannedShadows;
    bool stamped = false;
    for (auto& shadow : shadows)
        if (!shadow->lastUploadedAt && cloudKeys.contains(shadow->id)) {
            shadow = std::make_shared<LocalEventShadow>(*shadow);
            shadow->lastUploadedAt = run.runStart();
            stamped = true;
        }
    if (stamped)
        SyncLocalStore::upsertShadows(shadows, run.context,
                                      SyncLocalStore::UploadedShadows::keepUntilUploaded);
    else
        run.context.save();
}

void uploadLocalWrites(SyncRun& run, const SyncLocalPhase& local, const Mirrors& mirrorsToSave,
                       const StoredMirrors& hardDeletes,
                       const CalendarAccessRequestListPolicy::Requests& requests) {
    CloudKitCoupleSpaceService& cloud = *run.services.cloudKit;
    // The cloud comes first: if this throws or the run is cancelled, neither the stored mirrors
    // nor the shadows claim an upload.
    cloud.saveMirrorsForSync(mirrorsToSave);
    run.throwIfCancelled();
    SyncLocalStore::upsertMirrors(mirrorsToSave, run.context);
    run.mark("cloudMirrorsSaved count=" + std::to_string(mirrorsToSave.size()));
    deleteOwnMirrorsFromCloud(cloud, hardDeletes);
    run.throwIfCancelled();
    run.mark("cloudHardDeletesSaved count=" + std::to_string(hardDeletes.size()));

    // Uploaded now: each shadow takes the state it sent.
    SyncLocalStore::upsertShadows(local.plan.plannedShadows, run.context,
                                  SyncLocalStore::UploadedShadows::overwrite, run.runStart(),
                                  &cloud.keptShadowStamps());

    // The shadows are already stamped here, so a cancel during these loops does not undo the
    // record of the mirrors sent.
    for (const auto& invitation : local.plan.cancelledInvitations) {
        cloud.saveInvitation(*invitation, run.settings.currentMemberID().get());
        run.throwIfCancelled();
    }
    run.mark("cloudCanceledInvitationsSaved count=" + std::to_string(local.plan.cancelledInvitations.size()));
    for (const auto& request : requests) {
        cloud.saveCalendarAccessRequest(*request, run.settings.currentMemberID().get());
        run.throwIfCancelled();
    }
    run.mark("cloudAccessRequestsSaved count=" + std::to_string(requests.size()));
}

void leaveStaleSharedZones(SyncRun& run, const SyncCloudState& state) {
    const auto& owners = state.evaluation.ownerIDsToLeave;
    if (owners.empty())
        return;
    // The zones are left before the local data goes, so a failure here keeps the owners' data on
    // this device.
    run.services.cloudKit->deleteAcceptedSharedZones(owners);
    run.throwIfCancelled();
    purgeLocalMemberData({owners.begin(), owners.end()}, run.context);
    run.mark("cloudStaleSharedZonesLeft count=" + std::to_string(owners.size()));
}

} // namespace

void writeToCloud(SyncRun& run, const SyncLocalPhase& local, const SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    const StoredMirrors hardDeletes = uploadedHardDeletes(local.keys);
    Mirrors candidates = local.plan.uploadCandidates;
    // Tombstones pass through the same filter as the planned mirrors, and a single one that
    // remains is enough to make local writes pending.
    const Mirrors tombstones = reconcileTombstones(run, local);
    candidates.insert(candidates.end(), tombstones.begin(), tombstones.end());
    const Mirrors mirrorsToSave =
        filterMirrorsDifferingFromCloud(candidates, cloudCopiesByKey(local.keys), local.keys.adoptedNames);
    const auto requests = CalendarAccessRequestListPolicy::unansweredOutgoingRequests(
        local.start.storedAccessRequests, settings.currentMemberID().get());

    // Judged after filtering: five candidates of which none remains do not count as pending.
    const bool localWritesPending = !mirrorsToSave.empty() || !local.plan.cancelledInvitations.empty() ||
                                    !hardDeletes.empty() || !requests.empty();
    // Any one sign of pairing is enough, even a started pairing that has no partner yet.
    const bool sharingActive = settings.hasStartedPairing().get() ||
                               settings.partnerShareOwnerID().get().has_value() ||
                               !settings.outgoingShareParticipantIDs().get().empty();
    if (!localWritesPending && !sharingActive) {
        run.mark("cloudWritesSkipped");
        stampShadowsFoundInCloud(run, local);
    } else {
        // Ensured before the profile and the uploads. Pending local writes need it even when
        // nothing is shared yet; the profile is sent just when sharing is active.
        run.services.cloudKit->ensureShareRoot(settings.currentMemberID().get());
        run.throwIfCancelled();
        run.mark("cloudShareRootReady");
        if (sharingActive) {
            syncOwnMemberProfile(*run.services.cloudKit, settings);
            run.throwIfCancelled();
            run.mark("cloudMemberProfileChecked");
        }
        if (localWritesPending)
            uploadLocalWrites(run, local, mirrorsToSave, hardDeletes, requests);
        else
            stampShadowsFoundInCloud(run, local);
    }
    // Runs on both paths, so stale zones are left even when there was nothing to write.
    leaveStaleSharedZones(run, state);
}

// Sends the trimmed name, and takes over the cloud's profile if the service hands one back. A name
// of nothing but blanks ends the step before any cloud call.
void syncOwnMemberProfile(CloudKitCoupleSpaceService& cloud, SettingsStore& settings) {
    const std::string name = platform::text::trimmed(settings.currentDisplayName().get());
    if (name.empty())
        return;
    const auto cloudProfile =
        cloud.saveMemberProfileForSync(settings.currentMemberID().get(), name, settings.currentAvatar().get(),
                                       settings.currentProfileUpdatedAt().get());
    // No profile returned means that the settings stand as they are.
    if (!cloudProfile)
        return;
    settings.setCurrentDisplayName(cloudProfile->displayName);
    settings.setCurrentAvatar(MemberAvatar::normalized(cloudProfile->avatar));
    // The cloud's time, not the adoption's, which the two setters stamped.
    settings.setCurrentProfileUpdatedAt(cloudProfile->updatedAt);
}

} // namespace tandri
