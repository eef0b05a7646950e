#pragma once

#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

namespace tandri {

// With the pairing settled: forgets a join request of the user's that was
// answered, refreshes the people asking to join the own share (letting the
// expected partner in), and, when the partner has gone from the cloud, clears
// the pairing, stops sharing, cleans the own zone and drops the partner's
// local data. A cancelled clean-up still drops the local data, then ends the
// run cancelled; any other clean-up failure is only a mark.
void handleAccessRequestsAndDeparture(SyncRun& run, SyncLocalPhase& local, SyncCloudState& state);

} // namespace tandri
