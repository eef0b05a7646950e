/*
 * Folds what the cloud reads brought of the partner into the local store, one read after another.
 * Each step takes its read, narrows or matches it to the pair, and hands the result to the merges
 * or the settings. SyncCloudState brings the partner IDs in and carries the in-pair requests and
 * the comments out. The mirror step also leans on the last merge kept by the CloudKit service,
 * which it either builds on or replaces.
 */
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
#include <stdexcept>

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
    // Reached with the pairing count unchanged, so a pairing reset during the run is not marked as
    // started again from a partner resolved before it.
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
    // The avatar is set when it differs from the stored one; the name above is set on each run.
    auto avatar = syncedAvatarFromProfiles(profiles, state.resolvedPartnerID());
    if (avatar != settings.partnerSyncedAvatar().get())
        settings.setPartnerSyncedAvatar(std::move(avatar));
}

void mergeSharedMirrors(SyncRun& run, SyncCloudReads& reads, const SyncCloudState& state) {
    const auto fetched = reads.sharedMirrors->take();
    const std::string memberID = run.settings.currentMemberID().get();
    auto& merged = run.services.cloudKit->mergedSharedMirrors();
    // Changes mean nothing without the records they follow; past this check merged can be
    // dereferenced wherever fetched.changes holds.
    if (fetched.changes && !merged)
        throw std::logic_error("A read of changes came without the records it follows.");
    const auto delta = merged ? SharedMirrorChanges::follow(*merged, fetched) : std::nullopt;
    // A read of changes is the kept records moved on, all of one partner's zone.
    const std::size_t count = fetched.changes ? merged->recordsByName.size() : fetched.mirrors.size();
    // Counted, not copied: the merge that builds on the last one needs no list of them.
    const auto importableCount =
        fetched.changes
            ? (merged->ownerMemberID != memberID ? count : 0)
            : static_cast<std::size_t>(std::ranges::count_if(
                  fetched.mirrors, [&](const auto& mirror) { return mirror->ownerMemberID != memberID; }));
    run.mark("cloudSharedMirrorsFetched count=" + std::to_string(count) +
             " importable=" + std::to_string(importableCount));
    // A set, so a recorded partner who is also the resolved one counts once. Recorded A and
    // resolved B make two owners, which rules out building on the last merge.
    std::set<std::string> owners;
    for (const auto& owner : {state.recordedPartnerID, state.resolvedPartnerID()})
        if (owner)
            owners.insert(*owner);
    // One partner whose every mirror is importable: the merge may build on the last one.
    const bool onePartner = owners.size() == 1 && importableCount == count;
    // The short way: the store takes just the delta, and merged stays for the next run. Without a
    // delta, or when apply returns false, the full prune and upsert below do the work.
    if (onePartner && delta && SharedMirrorChanges::apply(*merged, *delta, *owners.begin(), run.context))
        return;
    std::optional<MergedSharedMirrors> followed;
    if (fetched.changes)
        followed = std::move(merged);
    // Emptied before the store is written: if a prune or upsert throws, the next run finds no kept
    // merge that the store does not match.
    merged.reset();
    const auto keptMirrors =
        followed ? SharedMirrorChanges::mirrorsOf(*followed) : SharedEventMirrors::Mirrors{};
    const auto importable = eventMirrorsNotOwnedBy(followed ? keptMirrors : fetched.mirrors, memberID);
    static const std::set<std::string> noneUnreadable;
    // An owner who is not the resolved partner is pruned against an empty list. With A recorded
    // and B resolved, A's stored mirrors go, except those of unreadable records, while B's are
    // held against importable.
    for (const std::string& owner : owners) {
        const auto unreadable = fetched.unreadableRecordNamesByOwner.find(owner);
        SyncMerges::pruneOwnerMirrors(
            owner == state.resolvedPartnerID() ? importable : SyncMerges::ReadMirrors{},
            unreadable == fetched.unreadableRecordNamesByOwner.end() ? noneUnreadable : unreadable->second,
            owner, run.context);
    }
    // After the prune, because a former partner's mirror still stored under the same key or id
    // would make the upsert skip the new one.
    const std::size_t skipped = SyncMerges::upsertSharedMirrors(importable, run.context);
    if (skipped > 0)
        logSyncMessage("foregroundSync shared mirrors skipped count=" + std::to_string(skipped));
    // With two owners, none, or own mirrors among those read, merged stays empty and the next run
    // has nothing to build on.
    if (onePartner)
        merged = followed ? SharedMirrorChanges::remember(std::move(*followed), *owners.begin(), skipped,
                                                          run.context)
                          : SharedMirrorChanges::remember(fetched, *owners.begin(), skipped, run.context);
}

void mergeComments(SyncRun& run, SyncCloudReads& reads, SyncCloudState& state) {
    // The state keeps the comments by zone as read, while the store gets those that pass the
    // pairing rules.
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
    // On false the other three reads are not taken, and the comments in state are not filled by
    // this call.
    if (!mergeAccessRequests(run, local, tasks, reads, state))
        return false;
    mergePartnerProfile(run, reads, state);
    mergeSharedMirrors(run, reads, state);
    mergeComments(run, reads, state);
    return true;
}

} // namespace tandri
