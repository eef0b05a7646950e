#include "Tandri/Sync/SyncCloudPhase.h"

#include "Tandri/Sync/SyncChildTasks.h"
#include "Tandri/Sync/SyncCloudReads.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncCloudWrites.h"
#include "Tandri/Sync/SyncCompletion.h"
#include "Tandri/Sync/SyncMergeSteps.h"
#include "Tandri/Sync/SyncPairingStep.h"
#include "Tandri/Sync/SyncPartnerDeparture.h"
#include "Tandri/Sync/SyncReuploads.h"

namespace tandri {

void runCloudPhase(SyncRun& run, SyncLocalPhase& local) {
    // Declared first, so that on every way out the reads still running are
    // cancelled and joined before the frame writes its exit.
    SyncChildTasks tasks(run.cancellation);
    SyncCloudState state;
    SyncPairingReads pairingReads = startPairingReads(run, tasks);
    if (!settlePairing(run, local, tasks, pairingReads, state))
        return;
    handleAccessRequestsAndDeparture(run, local, state);
    run.throwIfCancelled();
    writeToCloud(run, local, state);
    run.throwIfCancelled();
    SyncCloudReads reads = startCloudReads(run, local, tasks, state);
    if (!mergePartnerData(run, local, tasks, reads, state))
        return;
    run.throwIfCancelled();
    mergeInvitationsAndReupload(run, reads, state);
    run.throwIfCancelled();
    completeCloudRun(run, local, tasks, state);
}

} // namespace tandri
