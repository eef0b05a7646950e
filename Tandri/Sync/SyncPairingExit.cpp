/*
 * Closes a run that stops at a pairing check; the child reads are joined first, so none still runs
 * while settings and store change.
 */
#include "Tandri/Sync/SyncPairingExit.h"

#include "Tandri/Sync/SyncLocalStore.h"

namespace tandri {

void endAtPairingExit(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                      const std::function<void()>& writeLine) {
    tasks.cancelAndJoinUntaken();
    writeLine();
    run.settings.setLastSyncAt(run.now());
    run.settings.setSyncPhase(SyncPhase::idle);
    SyncLocalStore::removeHardDeletes(local.keys.neverUploadedHardDeletes(), run.context);
}

} // namespace tandri
