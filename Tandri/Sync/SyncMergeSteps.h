#pragma once

#include "Tandri/Sync/SyncChildTasks.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncCloudReads.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

namespace tandri {

// Takes the access requests, the partner's profile, the partner's mirrors
// and the comments, in that order, each merged and saved before the next
// is taken. False when the run ended because the pairing changed on this
// device while the run went on; the requests stay merged then.
bool mergePartnerData(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks, SyncCloudReads& reads,
                      SyncCloudState& state);

} // namespace tandri
