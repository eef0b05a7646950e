#include "Tandri/App/ExistingICloudDataDecision.h"

#include "Tandri/App/SyncGateWait.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Settings/OwnRelayedSettingsFromRecord.h"
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sync/SyncDisabledMessage.h"
#include "Tandri/Sync/SyncPhase.h"

namespace tandri {

namespace {

template <class T> void deleteAll(platform::persistence::ModelContext& context) {
    for (const auto& object : context.fetch<T>())
        context.remove(object);
}

void reportOutcome(const ExistingICloudDataDecision::Completion& completion,
                   const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        completion(std::current_exception());
        return;
    }
    completion(nullptr);
}

} // namespace

void deleteAllLocalRecords(platform::persistence::ModelContext& context) {
    deleteAll<EventMirror>(context);
    deleteAll<LocalEventShadow>(context);
    deleteAll<EventComment>(context);
    deleteAll<EventInvitation>(context);
    deleteAll<CalendarAccessRequest>(context);
    context.save();
}

ExistingICloudDataDecision::ExistingICloudDataDecision(AppServices& services, SettingsStore& settings,
                                                       platform::persistence::ModelContext& context,
                                                       SyncGate& gate,
                                                       KovaltPrewarm<PreparedCloudShare>& prewarm,
                                                       platform::Calendar calendar,
                                                       ForegroundSync foregroundSync)
    : services_(services), settings_(settings), context_(context), gate_(gate), prewarm_(prewarm),
      calendar_(std::move(calendar)), foregroundSync_(std::move(foregroundSync)) {}

bool ExistingICloudDataDecision::isOpenOnFreshDevice() const {
    return !settings_.hasResolvedExistingICloudDataPrompt().get() &&
           PairingRules::isUnpairedAndNeverSynced(
               settings_.hasStartedPairing().get(), settings_.partnerShareOwnerID().get(),
               settings_.outgoingShareParticipantIDs().get(), settings_.lastSyncAt().get()) &&
           settings_.hasCompletedInitialProfilePrompt().get();
}

void ExistingICloudDataDecision::evaluate(bool isSheetUp, std::function<void()> showRecoverySheet) {
    if (isSheetUp || !isOpenOnFreshDevice())
        return;
    const auto snapshot = existingICloudDataSnapshot(*services_.cloudKitService());
    if (snapshot.lookupFailed)
        return;
    const bool showsData =
        snapshot.hasPrivateRoot || snapshot.rootHasShare || snapshot.acceptedSharedZoneCount > 0;
    if (!isOpenOnFreshDevice() || !showsData) {
        settings_.setHasResolvedExistingICloudDataPrompt(true);
        return;
    }
    if (!hasRelayedSettings()) {
        showRecoverySheet();
        return;
    }
    keep([showRecoverySheet = std::move(showRecoverySheet)](std::exception_ptr error) {
        if (error)
            showRecoverySheet();
    });
}

bool ExistingICloudDataDecision::hasRelayedSettings() {
    try {
        const auto record = services_.cloudKitService()->fetchOwnSettingsRecord();
        if (!record)
            return false;
        // Settings that do not decode count as none.
        ownRelayedSettingsFromRecord(*record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ExistingICloudDataDecision::keep(Completion completion) {
    whenSyncGateFree(gate_, [this, completion = std::move(completion)](SyncGate::Hold hold) {
        restoreIdentity();
        // The sync takes the gate itself; nothing can start between the two.
        { [[maybe_unused]] const auto released = std::move(hold); }
        reportOutcome(completion, [this] { finishKeep(); });
    });
}

void ExistingICloudDataDecision::restoreIdentity() {
    settings_.setLastSyncError(std::nullopt);
    settings_.setICloudSharingEnabled(true);
    restoreFromExistingICloudData(*services_.cloudKitService(), settings_, calendar_);
}

void ExistingICloudDataDecision::finishKeep() {
    const bool ran = foregroundSync_();
    if (ran && settings_.syncPhase().get() != SyncPhase::failed) {
        settings_.setHasResolvedExistingICloudDataPrompt(true);
        return;
    }
    const auto& lastError = settings_.lastSyncError().get();
    throw ExistingICloudDataKeepError(
        ran && lastError ? *lastError : personalTeamSyncDisabledMessage(settings_.appLanguage().get()));
}

void ExistingICloudDataDecision::deleteAndStartFresh(Completion completion) {
    whenSyncGateFree(gate_, [this, completion = std::move(completion)](SyncGate::Hold) {
        reportOutcome(completion, [this] { startFresh(); });
    });
}

void ExistingICloudDataDecision::startFresh() {
    prewarm_.clear();
    services_.cloudKitService()->deleteICloudData(settings_.currentMemberID().get());
    deleteAllLocalRecords(context_);
    settings_.clearPairing();
    settings_.setLastSyncAt(std::nullopt);
    settings_.setLastSyncError(std::nullopt);
    if (settings_.syncPhase().get() != SyncPhase::idle)
        settings_.setSyncPhase(SyncPhase::idle);
    settings_.setHasResolvedExistingICloudDataPrompt(true);
}

} // namespace tandri
