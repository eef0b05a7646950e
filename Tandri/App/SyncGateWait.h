#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Tandri/Sync/SyncGate.h"

#include <functional>
#include <memory>
#include <optional>

namespace tandri {

// Runs the job holding the gate: at once when it is free, else from a retry
// posted to the main actor, tried again until the running sync has let go.
// Whatever the job refers to must outlive the wait. Main thread only.
void whenSyncGateFree(SyncGate& gate, platform::MainActor& actor, std::function<void(SyncGate::Hold)> job);

// A hold carried into continuations: copies share it, and reset() lets the gate go.
using SharedSyncGateHold = std::shared_ptr<std::optional<SyncGate::Hold>>;
SharedSyncGateHold shareHold(SyncGate::Hold hold);

} // namespace tandri
