#include "Tandri/Sync/SyncMergeSteps.h"

#include "Tandri/Cloud/CloudKitMemberProfile.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sync/SharedMirrorChanges.h"
#include "Tandri/Sync/SyncLogger.h"
#include "Tandri/Sync/SyncMerges.h"
#include "Tandri/Sync/SyncPairingExit.h"

#include <algorithm>
#include <set>

namespace tandri {

namespace {

bool mergeAccessRequests(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                         SyncCloudReads& reads, SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    state.inPairRequests = PairingRules::calendarAccessRequestsWithinPair(
        reads.accessRequests->take(), settings.currentMemberID().get(), state.resolvedPartnerID());
    SyncMerges::mergeCloudAccessRequests(state.inPairRequests, run.context);
    run.mark("cloudAccessRequestsFetched count=" + std::to_string(state.inPairRequests.size()));

    // Observers of the run's own writes may have changed the pairing meanwhile.
    if (settings.localPairingChangeCount().get() != local.expectedPairingChangeCount) {
        endAtPairingExit(run, local, tasks, [&] { run.mark("cloudPairingResetDuringSync"); });
        return false;
    }
    if (state.resolvedPartnerID() || !settings.outgoingShareParticipantIDs().get().empty()) {
        settings.setHasStartedPairing(true);
        settings.recordPairingDateIfMissing(run.runStart(), run.services.device.calendar);
    }
    return true;
}

void mergePartnerProfile(SyncRun& run, SyncCloudReads& reads, const SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    const auto profiles = reads.memberProfiles->take();
    settings.setPartnerSyncedDisplayName(syncedDisplayNameFromProfiles(profiles, state.resolvedPartnerID()));
    auto avatar = syncedAvatarFromProfiles(profiles, state.resolvedPartnerID());
    if (avatar != settings.partnerSyncedAvatar().get())
        settings.setPartnerSyncedAvatar(std::move(avatar));
}

void mergeSharedMirrors(SyncRun& run, SyncCloudReads& reads, const SyncCloudState& state) {
    const auto fetched = reads.sharedMirrors->take();
    const std::string memberID = run.settings.currentMemberID().get();
    // Counted, not copied: the merge that builds on the last one needs no list of them.
    const auto importableCount = static_cast<std::size_t>(std::ranges::count_if(
        fetched.mirrors, [&](const auto& mirror) { return mirror->ownerMemberID != memberID; }));
    run.mark("cloudSharedMirrorsFetched count=" + std::to_string(fetched.mirrors.size()) +
             " importable=" + std::to_string(importableCount));
    std::set<std::string> owners;
    for (const auto& owner : {state.recordedPartnerID, state.resolvedPartnerID()})
        if (owner)
            owners.insert(*owner);
    // One partner whose every mirror is importable: the merge may build on the last one.
    const bool onePartner = owners.size() == 1 && importableCount == fetched.mirrors.size();
    auto& merged = run.services.cloudKit->mergedSharedMirrors();
    if (onePartner && merged && SharedMirrorChanges::apply(*merged, fetched, *owners.begin(), run.context))
        return;
    merged.reset();
    const auto importable = eventMirrorsNotOwnedBy(fetched.mirrors, memberID);
    static const std::set<std::string> noneUnreadable;
    for (const std::string& owner : owners) {
        const auto unreadable = fetched.unreadableRecordNamesByOwner.find(owner);
        SyncMerges::pruneOwnerMirrors(
            owner == state.resolvedPartnerID() ? importable : SyncMerges::ReadMirrors{},
            unreadable == fetched.unreadableRecordNamesByOwner.end() ? noneUnreadable : unreadable->second,
            owner, run.context);
    }
    const std::size_t skipped = SyncMerges::upsertSharedMirrors(importable, run.context);
    if (skipped > 0)
        logSyncMessage("foregroundSync shared mirrors skipped count=" + std::to_string(skipped));
    if (onePartner)
        merged = SharedMirrorChanges::remember(fetched, *owners.begin(), skipped, run.context);
}

void mergeComments(SyncRun& run, SyncCloudReads& reads, SyncCloudState& state) {
    state.zoneComments = reads.comments->take();
    state.inPairComments = PairingRules::eventCommentsWithinPair(
        SyncMerges::flattenZoneComments(state.zoneComments), run.settings.currentMemberID().get(),
        state.resolvedPartnerID());
    SyncMerges::mergeCloudComments(state.inPairComments, run.context);
    run.mark("cloudCommentsFetched count=" + std::to_string(state.inPairComments.size()));
}

} // namespace

bool mergePartnerData(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks, SyncCloudReads& reads,
                      SyncCloudState& state) {
    if (!mergeAccessRequests(run, local, tasks, reads, state))
        return false;
    mergePartnerProfile(run, reads, state);
    mergeSharedMirrors(run, reads, state);
    mergeComments(run, reads, state);
    return true;
}

} // namespace tandri
