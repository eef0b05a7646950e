#pragma once

#include "Tandri/Sync/LocalMirrorPlan.h"
#include "Tandri/Sync/OwnRecordKeys.h"
#include "Tandri/Sync/SyncRun.h"
#include "Tandri/Sync/SyncRunStart.h"

#include <cstdint>

namespace tandri {

// What the local phase hands the cloud phase.
struct SyncLocalPhase {
    SyncRunStart start;
    OwnRecordKeys keys;
    LocalMirrorPlan plan;
    // localPairingChangeCount just before the cloud phase starts: a change
    // seen later means the pairing changed on this device during the run.
    std::int64_t expectedPairingChangeCount = 0;
};

// The run from the pairing reads to its end, for an eligible run with a cloud
// service. It takes its own exits; errors it does not handle go to the frame.
void runCloudPhase(SyncRun& run, SyncLocalPhase& local);

} // namespace tandri
