#pragma once

#include "Tandri/Sync/SyncChildTasks.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncRun.h"

#include <functional>

namespace tandri {

// The early exits of the pairing checks: the reads still running are cancelled
// and joined, the exit's line is written, then lastSyncAt and the idle phase,
// without "finished" or notifications. Only hard deletes the cloud never
// received go from the store: an uploaded one must stay until the cloud
// deleted it, which this run will not do.
void endAtPairingExit(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                      const std::function<void()>& writeLine);

} // namespace tandri
