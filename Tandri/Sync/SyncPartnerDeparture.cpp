#include "Tandri/Sync/SyncPartnerDeparture.h"

#include "Tandri/Model/ModelStoreOperations.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/ShareAccessDecisions.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareParticipants.h"

#include <exception>

namespace tandri {

namespace {

void forgetAnsweredAccessRequest(SyncRun& run, const SyncCloudState& state) {
    SettingsStore& settings = run.settings;
    if (!settings.pendingShareAccessRequestURL().get())
        return;
    if (!containsNewZoneOwner(state.incomingOwnerIDs, settings.pendingShareAccessRequestZoneOwnerIDs().get()))
        return;
    settings.clearPendingShareAccessRequest();
    run.mark("shareAccessRequestAnswered");
}

// The participants were read before the partner was let in: read again, or
// the screens wait for him until some later run. The requests still offered
// go with the next run; no screen shows them once the share has its member.
void recordJoinedParticipants(SyncRun& run, SyncCloudState& state) {
    state.fetchedOutgoingIDs = fetchOutgoingShareParticipantIDs(
        *run.services.cloudKit, run.settings.currentMemberID().get(), run.cancellation);
    run.settings.setOutgoingShareParticipantIDs(state.fetchedOutgoingIDs);
}

void refreshJoinRequests(SyncRun& run, SyncCloudState& state) {
    ShareAccessRequestInbox& inbox = ShareAccessRequestInbox::shared();
    const SettingsStore& settings = run.settings;
    if (!state.fetchedOutgoingIDs.empty()) {
        inbox.clear();
        return;
    }
    if (!settings.hasStartedPairing().get() && !settings.partnerShareOwnerID().get()) {
        inbox.clear();
        return;
    }
    if (inbox.refresh(*run.services.cloudKit, settings)) {
        run.mark("shareAccessRequestApprovedAutomatically");
        recordJoinedParticipants(run, state);
    }
    run.throwIfCancelled();
}

// The cloud clean-up after the partner left; a failure, a cancellation the
// run did not ask for included, is only a mark. The run's own cancellation is
// returned for the caller to rethrow once the local data is gone.
std::exception_ptr cleanUpAfterPartnerLeft(SyncRun& run) {
    CloudKitCoupleSpaceService& cloud = *run.services.cloudKit;
    try {
        cloud.stopSharing(run.settings.currentMemberID().get());
        run.throwIfCancelled();
        cloud.purgeExPartnerRecordsFromPrivateZone(run.settings.currentMemberID().get());
        run.throwIfCancelled();
    } catch (const std::exception&) {
        if (const auto cancelled = run.cancellationError())
            return cancelled;
        run.mark("cloudPartnerLeftCleanupFailed");
        return nullptr;
    }
    run.mark("cloudPartnerLeftSharingStopped");
    return nullptr;
}

} // namespace

void handleAccessRequestsAndDeparture(SyncRun& run, SyncLocalPhase& local, SyncCloudState& state) {
    forgetAnsweredAccessRequest(run, state);
    refreshJoinRequests(run, state);
    if (!PairingRules::pairingVanishedFromCloud(state.recordedPartnerID, state.recordedOutgoingIDs,
                                                state.resolvedPartnerID(), state.fetchedOutgoingIDs))
        return;
    run.settings.clearPairing();
    // The run's own unpair is no reset for the later pairing check.
    local.expectedPairingChangeCount = run.settings.localPairingChangeCount().get();
    const std::exception_ptr cancelled = cleanUpAfterPartnerLeft(run);
    const auto aliases = PairingRules::partnerMemberIDAliases(state.recordedPartnerID);
    purgeLocalMemberData({aliases.begin(), aliases.end()}, run.context);
    if (cancelled)
        std::rethrow_exception(cancelled);
}

} // namespace tandri
