/*
 * Puts two questions to the cloud at once and lets the answers correct the stored pairing.
 * startPairingReads launches the reads; settlePairing takes both, keeps the old stored IDs in the
 * shared state and evaluates the pair. Three checks follow: a pairing changed on this device, a
 * vanished pairing, a conflict. Each can end the run through endAtPairingExit and return false.
 * Past them the partner is stored and the pairing day confirmed. The run must have a cloud
 * service.
 */
#include "Tandri/Sync/SyncPairingStep.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/OwnSettingsRelay.h"
#include "Tandri/Settings/RelayedPairingRules.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "Tandri/Sync/SyncLogger.h"
#include "Tandri/Sync/SyncPairingExit.h"

#include <algorithm>

namespace tandri {

namespace {

using platform::cloudkit::ZoneID;

bool holdsNonBlankID(const std::vector<std::string>& ids) {
    return std::any_of(ids.begin(), ids.end(),
                       [](const std::string& id) { return !platform::text::trimmed(id).empty(); });
}

// True when the run goes on. A first sighting of a vanished pairing only
// notes its time; a partner or participant found again forgets it.
bool confirmVanishedPairing(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                            const SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    if (!PairingRules::pairingVanishedFromCloud(state.recordedPartnerID, state.recordedOutgoingIDs,
                                                state.resolvedPartnerID(), state.fetchedOutgoingIDs)) {
        // When the rule reports no loss but nobody was found either, the noted time is left alone.
        if (platform::text::trimmedOrNil(state.resolvedPartnerID()) ||
            holdsNonBlankID(state.fetchedOutgoingIDs))
            settings.setPairingVanishSeenAt(std::nullopt);
        return true;
    }
    const auto firstSeenAt = settings.pairingVanishSeenAt().get();
    // With a first sighting at 12:00:00, a run at 12:00:40 ends early and one at 12:01:00 goes on,
    // since exactly 60 seconds is enough.
    if (firstSeenAt && run.now().timeIntervalSince(*firstSeenAt) >= pairingVanishConfirmationSeconds)
        return true;
    // Noted once, since rewriting it in each run would restart the wait.
    if (!firstSeenAt)
        settings.setPairingVanishSeenAt(run.now());
    endAtPairingExit(run, local, tasks, [] {
        logSyncMessage("foregroundSync pairing not found in the cloud; checking again next sync");
    });
    return false;
}

void confirmPairingDay(SyncRun& run, const SyncLocalPhase& local, const SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    const auto confirmedAt = computePairingConfirmationAfterUnpair(
        state.recordedPartnerID, state.resolvedPartnerID(), settings.pairingDate().get(),
        settings.pairingDateIsRecovered().get(), settings.pairingClearedAt().get(),
        settings.pairingConfirmedAt().get(), run.runStart(), run.services.device.calendar);
    if (confirmedAt) {
        settings.setPairingConfirmedAt(confirmedAt);
        logSyncMessage("foregroundSync pairing day confirmed after a recorded unpair");
    }
    // Adopted again now that the partner is settled: a relayed pairing day
    // counts only for the current partner.
    const auto& relayed = local.start.relayedSettings;
    if (relayed)
        settings.adoptRelayedSettings(relayed->merged, relayed->calendars, run.services.device.calendar);
    // Sent only when this run confirmed the day: a relay at the start of the run went out before
    // the confirmation was stored.
    if (confirmedAt && settings.iCloudSharingEnabled().get()) {
        relayOwnSettings(*run.services.cloudKit, settings,
                         calendarsWithFullAccess(run.services.calendarAccess), run.services.device.calendar,
                         run.services.device.process);
        run.throwIfCancelled();
    }
}

} // namespace

SyncPairingReads startPairingReads(SyncRun& run, SyncChildTasks& tasks) {
    const auto cloud = run.services.cloudKit;
    // The tasks hold copies of the service pointer and the member ID, so they neither read the
    // settings nor depend on the run object.
    const std::string memberID = run.settings.currentMemberID().get();
    SyncPairingReads reads;
    reads.outgoingParticipants =
        tasks.start<std::vector<std::string>>([cloud, memberID](const platform::CancellationToken& token) {
            return fetchOutgoingShareParticipantIDs(*cloud, memberID, token);
        });
    reads.sharedZones = tasks.start<std::vector<ZoneID>>([cloud](const platform::CancellationToken& token) {
        return cloud->fetchSharedCoupleSpaceZoneIDs(token);
    });
    return reads;
}

bool settlePairing(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks, SyncPairingReads& reads,
                   SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    state.fetchedOutgoingIDs = reads.outgoingParticipants->take();
    run.mark("cloudOutgoingParticipantsFetched count=" + std::to_string(state.fetchedOutgoingIDs.size()));
    state.acceptedZoneIDs = reads.sharedZones->take();
    run.mark("cloudSharedZonesFetched count=" + std::to_string(state.acceptedZoneIDs.size()));

    // Read before the writes below replace them: handleAccessRequestsAndDeparture compares these
    // values with the cloud again to tell whether the partner left.
    state.recordedPartnerID = settings.partnerShareOwnerID().get();
    state.recordedOutgoingIDs = settings.outgoingShareParticipantIDs().get();
    for (const ZoneID& zone : state.acceptedZoneIDs)
        state.incomingOwnerIDs.push_back(zone.ownerName);
    state.evaluation = PairingRules::evaluateTwoPersonPairing(
        state.recordedPartnerID, state.fetchedOutgoingIDs, state.incomingOwnerIDs);

    // If 3 was expected and the count is now 4, the pairing changed while the run was under way;
    // stopping before the first write keeps the fetched answers from overriding that change.
    if (settings.localPairingChangeCount().get() != local.expectedPairingChangeCount) {
        endAtPairingExit(run, local, tasks, [&] { run.mark("cloudPairingResetDuringSync"); });
        return false;
    }
    // A conflict ends the run below whatever the pairing looks like.
    if (!state.evaluation.conflict && !confirmVanishedPairing(run, local, tasks, state))
        return false;

    // Written both ways, so a run without a conflict clears an earlier one. In a conflict the
    // fetched participants are still stored, but the exit below leaves the stored partner as it
    // was.
    settings.setPairingConflict(state.evaluation.conflict);
    settings.setOutgoingShareParticipantIDs(state.fetchedOutgoingIDs);
    if (state.evaluation.conflict) {
        endAtPairingExit(run, local, tasks, [&] { run.mark("cloudPairingConflictDetected"); });
        return false;
    }
    settings.setPartnerShareOwnerID(state.resolvedPartnerID());
    confirmPairingDay(run, local, state);
    return true;
}

} // namespace tandri
