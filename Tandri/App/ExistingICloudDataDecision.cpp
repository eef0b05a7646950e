/*
 * Settles what a fresh device does with data already in iCloud. `evaluate` looks it up on a
 * worker, and `decide` then closes the question, keeps the data or asks the user, back on the main
 * actor. `keep` and `deleteAndStartFresh` share one shape: wait for the sync gate, start the cloud
 * call, and carry the gate's hold into the reply, which applies the result and lets go. The
 * settings flag for the resolved prompt is what closes the question, and a failed answer leaves it
 * unset.
 */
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

// Does not save; `deleteAllLocalRecords` saves once, after the last of its types.
template <class T> void deleteAll(platform::persistence::ModelContext& context) {
    for (const auto& object : context.fetch<T>())
        context.remove(object);
}

// One sign is enough: an accepted shared zone count of 1 with no private root still counts as
// data.
bool showsData(const ExistingICloudDataSnapshot& snapshot) {
    return snapshot.hasPrivateRoot || snapshot.rootHasShare || snapshot.acceptedSharedZoneCount > 0;
}

// A failed fetch and settings that do not decode count as none.
bool hasRelayedSettings(CloudKitCoupleSpaceService& service) {
    try {
        const auto record = service.fetchOwnSettingsRecord();
        if (!record)
            return false;
        // The decoded settings are dropped. The call is made for its throw, which turns an
        // unreadable record into false.
        ownRelayedSettingsFromRecord(*record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The step that can fail on the model context comes first: if it throws, the pairing and the last
// sync are still as they were.
void forgetPairingAndLastSync(SettingsStore& settings, platform::persistence::ModelContext& context) {
    deleteAllLocalRecords(context);
    settings.clearPairing();
    settings.setLastSyncAt(std::nullopt);
    settings.setLastSyncError(std::nullopt);
    if (settings.syncPhase().get() != SyncPhase::idle)
        settings.setSyncPhase(SyncPhase::idle);
}

} // namespace

// What the worker hands to `decide`. `hasRelayedSettings` also stays false when the look-up failed
// or showed no data, since the settings record is not fetched then.
struct ExistingICloudDataDecision::Findings {
    ExistingICloudDataSnapshot snapshot;
    bool hasRelayedSettings = false;
};

void deleteAllLocalRecords(platform::persistence::ModelContext& context) {
    deleteAll<EventMirror>(context);
    deleteAll<LocalEventShadow>(context);
    deleteAll<EventComment>(context);
    deleteAll<EventInvitation>(context);
    deleteAll<CalendarAccessRequest>(context);
    context.save();
}

void deleteICloudDataAndForgetPairing(const ICloudDataDeletion& deletion,
                                      std::shared_ptr<CloudKitCoupleSpaceService> service,
                                      std::function<void()> untilPreparationsEnded,
                                      std::function<void(std::exception_ptr)> completion) {
    const auto prewarmed = deletion.prewarm.cancel();
    // The callbacks copy `deletion`, but its members are references, so each copy reaches the same
    // settings, context and gate.
    whenSyncGateFree(
        deletion.gate, deletion.actor,
        [deletion, service = std::move(service), prewarmed,
         untilPreparationsEnded = std::move(untilPreparationsEnded),
         completion = std::move(completion)](SyncGate::Hold hold) {
            // The member ID is copied while still on the main actor, because the work may not read
            // settings from its thread.
            deletion.workers.start(
                [service, prewarmed, untilPreparationsEnded,
                 memberID = deletion.settings.currentMemberID().get()](const platform::CancellationToken&) {
                    if (prewarmed)
                        prewarmed->task.wait();
                    if (untilPreparationsEnded)
                        untilPreparationsEnded();
                    service->deleteICloudData(memberID);
                },
                [deletion, completion, held = shareHold(std::move(hold))](CallResult<void> deleted) {
                    // The local records and the pairing go only after the cloud deletion
                    // succeeded. An exception from that local part is caught by `failureOf` and
                    // reaches the completion the same way as a cloud error.
                    completion(deleted ? failureOf([&] {
                        forgetPairingAndLastSync(deletion.settings, deletion.context);
                    })
                                       : deleted.error());
                    // Lets the gate go only after the completion has returned, so a sync cannot
                    // slip in before the caller has recorded the outcome.
                    held->reset();
                });
        });
}

ExistingICloudDataDecision::ExistingICloudDataDecision(AppServices& services, SettingsStore& settings,
                                                       platform::persistence::ModelContext& context,
                                                       SyncGate& gate,
                                                       KovaltPrewarm<PreparedCloudShare>& prewarm,
                                                       CloudCallWorkers& workers, platform::Calendar calendar,
                                                       ForegroundSync foregroundSync)
    : services_(services), settings_(settings), context_(context), gate_(gate), prewarm_(prewarm),
      workers_(workers), calendar_(std::move(calendar)), foregroundSync_(std::move(foregroundSync)) {}

// Asked twice, before the look-up and again in `decide`, because a pairing, a sync or an answer to
// the prompt can happen while the worker is busy.
bool ExistingICloudDataDecision::isOpenOnFreshDevice() const {
    return !settings_.hasResolvedExistingICloudDataPrompt().get() &&
           PairingRules::isUnpairedAndNeverSynced(
               settings_.hasStartedPairing().get(), settings_.partnerShareOwnerID().get(),
               settings_.outgoingShareParticipantIDs().get(), settings_.lastSyncAt().get()) &&
           settings_.hasCompletedInitialProfilePrompt().get();
}

void ExistingICloudDataDecision::evaluate(bool isSheetUp, std::function<void()> showRecoverySheet,
                                          std::function<void()> evaluated) {
    if (isSheetUp || isEvaluating_ || !isOpenOnFreshDevice()) {
        evaluated();
        return;
    }
    // Cleared by the callback wrapped around `evaluated` below, which each path through `decide`
    // must therefore call. A path that forgot it would turn later evaluations into bare callbacks.
    isEvaluating_ = true;
    workers_.start(
        [service = services_.cloudKitService()](const platform::CancellationToken& cancellation) {
            Findings found;
            found.snapshot = existingICloudDataSnapshot(*service, cancellation);
            // Read in the same trip, though only data found makes it count.
            if (!found.snapshot.lookupFailed && showsData(found.snapshot))
                found.hasRelayedSettings = hasRelayedSettings(*service);
            return found;
        },
        [this, showRecoverySheet = std::move(showRecoverySheet),
         evaluated = std::move(evaluated)](CallResult<Findings> looked) {
            // A call that threw is turned into the same finding as a snapshot that reports its own
            // failure, so `decide` has one case to handle.
            Findings found;
            if (looked)
                found = looked.value();
            else
                found.snapshot.lookupFailed = true;
            decide(found, showRecoverySheet, [this, evaluated] {
                isEvaluating_ = false;
                evaluated();
            });
        });
}

void ExistingICloudDataDecision::decide(const Findings& found, const std::function<void()>& showRecoverySheet,
                                        const std::function<void()>& evaluated) {
    // Has to come before the test for data: a failed look-up may show none, and would then close
    // the question for good.
    if (found.snapshot.lookupFailed) {
        evaluated();
        return;
    }
    // Either reason closes the question: nothing was found, or the device stopped being fresh
    // during the look-up, for instance because a pairing was started.
    if (!isOpenOnFreshDevice() || !showsData(found.snapshot)) {
        settings_.setHasResolvedExistingICloudDataPrompt(true);
        evaluated();
        return;
    }
    if (!found.hasRelayedSettings) {
        showRecoverySheet();
        evaluated();
        return;
    }
    // Another device relays the settings, so the data is kept without asking. `evaluated` waits
    // for the whole keep, sync included, and runs after the sheet has been requested if that
    // failed.
    keep([showRecoverySheet, evaluated](std::exception_ptr error) {
        if (error)
            showRecoverySheet();
        evaluated();
    });
}

void ExistingICloudDataDecision::keep(Completion completion) {
    whenSyncGateFree(
        gate_, workers_.actor(), [this, completion = std::move(completion)](SyncGate::Hold hold) {
            // Cleared so that the error `finishKeep` may report does not date from before this
            // answer.
            settings_.setLastSyncError(std::nullopt);
            settings_.setICloudSharingEnabled(true);
            workers_.start(
                [service = services_.cloudKitService(), memberID = settings_.currentMemberID().get()](
                    const platform::CancellationToken& cancellation) {
                    return lookUpExistingICloudIdentity(*service, memberID, cancellation);
                },
                // A look-up that failed finds nothing to restore; the sync then says what is wrong.
                [this, completion,
                 held = shareHold(std::move(hold))](const CallResult<ExistingICloudLookUp>& found) {
                    applyExistingICloudData(found ? found.value() : ExistingICloudLookUp{}, settings_,
                                            calendar_);
                    // The sync takes the gate itself; nothing can start between the two.
                    held->reset();
                    // `finishKeep` reports by throwing, and `failureOf` turns that into the
                    // completion's argument. Unlike in the deletion, the gate is already free when
                    // the completion runs.
                    completion(failureOf([this] { finishKeep(); }));
                });
        });
}

// Closes the question only if a sync ran and did not end in the failed phase. A failed sync that
// left an error text throws that text; one without a text, or no sync at all, throws the
// sync-disabled message in the app's language.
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
    // The empty function stands for no further preparations to wait for; the worker tests it
    // before calling.
    deleteICloudDataAndForgetPairing(
        ICloudDataDeletion{settings_, context_, gate_, prewarm_, workers_.actor(), workers_},
        services_.cloudKitService(), {},
        [this, completion = std::move(completion)](std::exception_ptr failure) {
            // Set before the completion, so the caller already finds the question closed.
            if (!failure)
                settings_.setHasResolvedExistingICloudDataPrompt(true);
            completion(failure);
        });
}

} // namespace tandri
