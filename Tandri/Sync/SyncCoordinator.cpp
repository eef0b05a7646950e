/*
 * Drives one foreground sync from its start to an outcome left in the settings. foregroundSync
 * builds a SyncRun, and runSteps carries a single SyncLocalPhase through the start, the record
 * keys and the local plan, each step reading what the earlier ones filled in. The run then goes
 * either to runCloudPhase or, when it is not eligible or has no cloud service, to endWithoutCloud.
 * Exceptions, cancellations included, unwind to foregroundSync, where endWithError turns them into
 * a phase and a SyncRunEnd.
 */
#include "Tandri/Sync/SyncCoordinator.h"

#include "Tandri/App/AppServices.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Sync/LocalMirrorPlan.h"
#include "Tandri/Sync/OwnRecordKeys.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncDisabledMessage.h"
#include "Tandri/Sync/SyncLocalStore.h"
#include "Tandri/Sync/SyncLogger.h"
#include "Tandri/Sync/SyncRun.h"
#include "Tandri/Sync/SyncRunStart.h"

#include <stdexcept>

namespace tandri {

namespace {

// iCloud sharing was turned off: the partner this device knew is forgotten.
void resetPartnerState(SettingsStore& settings) {
    settings.setPartnerShareOwnerID(std::nullopt);
    settings.setPartnerSyncedDisplayName(std::nullopt);
    settings.setPartnerSyncedAvatar(std::nullopt);
    settings.setOutgoingShareParticipantIDs({});
    settings.setPairingConflict(std::nullopt);
    settings.setHasStartedPairing(false);
}

void endWithoutCloud(SyncRun& run, const SyncLocalPhase& local) {
    SettingsStore& settings = run.settings;
    if (!local.start.cloudEligible) {
        // With sharing on, an ineligible run keeps the partner state; with sharing off it is
        // cleared.
        if (settings.iCloudSharingEnabled().get())
            run.mark("cloudSyncSkippedUnpaired");
        else
            resetPartnerState(settings);
        // Uploaded hard deletes stay stored, since this run has not deleted their cloud copies and
        // a later cloud run must still find them.
        SyncLocalStore::removeHardDeletes(local.keys.neverUploadedHardDeletes(), run.context);
        run.services.notificationStep.deliverLocalNotifications(run.context, settings, run.runStart());
        run.finish();
        return;
    }
    // Eligible but without a cloud service: the phase goes to idle, yet the message stays in
    // lastSyncError and the caller still gets SyncRunEnd::normal.
    settings.setLastSyncError(personalTeamSyncDisabledMessage(settings.appLanguage().get()));
    SyncLocalStore::removeHardDeletes(local.keys.neverUploadedHardDeletes(), run.context);
    settings.setLastSyncAt(run.now());
    settings.setSyncPhase(SyncPhase::idle);
    run.mark("finishedWithoutCloudKit");
}

void runLocalAndCloudSteps(SyncRun& run, SyncLocalPhase& local, bool eligibilityFlag) {
    local.start = startSyncRun(run, eligibilityFlag);
    run.throwIfCancelled();
    local.keys = resolveOwnRecordKeys(run, local.start);
    run.throwIfCancelled();
    local.plan = storeLocalMirrors(run, local.start, local.keys);
    run.throwIfCancelled();
    if (!local.start.cloudEligible || !run.services.cloudKit) {
        endWithoutCloud(run, local);
        return;
    }
    // Read right before the cloud phase, so pairing changes made during the local steps are
    // already in the expected count.
    local.expectedPairingChangeCount = run.settings.localPairingChangeCount().get();
    runCloudPhase(run, local);
}

void runSteps(SyncRun& run, bool eligibilityFlag) {
    SyncLocalPhase local;
    runLocalAndCloudSteps(run, local, eligibilityFlag);
    // The next run's plan moves over what it repeats of the new mirrors and shadows rather than counting
    // each pointer again; the deleted copies and tombstones, which stores track, go now.
    if (auto* cloud = run.services.cloudKit.get()) {
        LocalMirrorPlan& plan = local.plan;
        // Shrinking keeps the front of each list: 12 planned mirrors with a newMirrorCount of 10
        // keep the first 10. A count above the size would append null pointers instead.
        plan.mirrorsToUpsert.resize(plan.newMirrorCount);
        plan.plannedShadows.resize(plan.newShadowCount);
        cloud->keptOccurrenceMirrors().handBack(std::move(plan.mirrorsToUpsert),
                                                std::move(plan.plannedShadows));
    }
}

SyncRunEnd endWithError(SyncRun& run, const std::exception& error) {
    if (auto* cloud = run.services.cloudKit.get())
        cloud->keptUploadMatches().runStopped();
    // A cancellation does not count as a failure: the phase returns to idle and no error is
    // written.
    if (isCancellationError(error)) {
        run.settings.setSyncPhase(SyncPhase::idle);
        run.mark("cancelled");
        return SyncRunEnd::cancelled;
    }
    run.settings.setLastSyncError(run.userMessage(error));
    run.settings.setSyncPhase(SyncPhase::failed);
    run.mark("failed");
    return SyncRunEnd::failed;
}

} // namespace

// The services other than cloudKit are held by reference and must outlive the coordinator.
SyncCoordinator::SyncCoordinator(CalendarAccessService& calendarAccess,
                                 const EventMirrorService& eventMirrorService,
                                 std::shared_ptr<CloudKitCoupleSpaceService> cloudKit,
                                 SyncNotificationStep& notificationStep, SyncDevice device)
    : calendarAccess_(calendarAccess), eventMirrorService_(eventMirrorService),
      cloudKit_(std::move(cloudKit)), notificationStep_(notificationStep), device_(std::move(device)) {}

SyncCoordinator SyncCoordinator::fromServices(AppServices& services, SyncNotificationStep& notificationStep,
                                              SyncDevice device) {
    return SyncCoordinator(services.calendarAccess(), services.eventMirrorService(),
                           services.cloudKitService(), notificationStep, std::move(device));
}

SyncRunEnd SyncCoordinator::foregroundSync(platform::persistence::ModelContext& context,
                                           SettingsStore& settings, bool eligibilityFlag,
                                           const platform::CancellationToken& cancellation) noexcept {
    settings.setSyncPhase(SyncPhase::syncing);
    settings.setLastSyncError(std::nullopt);
    SyncRun run({calendarAccess_, eventMirrorService_, cloudKit_, notificationStep_, device_}, context,
                settings, cancellation);
    logSyncMessage("foregroundSync begin");
    run.takeRunStart();
    // On a throw, the SyncLocalPhase of runSteps is destroyed before a catch block runs, while the
    // SyncRun is still alive for endWithError.
    try {
        runSteps(run, eligibilityFlag);
        return SyncRunEnd::normal;
    } catch (const std::exception& error) {
        return endWithError(run, error);
    } catch (...) {
        // An exception leaving this noexcept function would terminate the program, so one of an
        // unknown type is replaced by a standard error and takes the same exit.
        return endWithError(run, std::runtime_error("The sync stopped on an unknown error."));
    }
}

} // namespace tandri
