#pragma once

#include "Tandri/Sync/SyncGate.h"

#include <functional>

namespace tandri {

// Runs the job holding the gate: at once when it is free, else from a retry
// posted to the main actor, tried again until the running sync has let go.
// Whatever the job refers to must outlive the wait. Main thread only.
void whenSyncGateFree(SyncGate& gate, std::function<void(SyncGate::Hold)> job);

} // namespace tandri
