#include "Tandri/App/SyncGateWait.h"

namespace tandri {

namespace {
// Short against a sync's length, long enough not to spin the main actor.
constexpr double retrySeconds = 0.25;
} // namespace

void whenSyncGateFree(SyncGate& gate, platform::MainActor& actor, std::function<void(SyncGate::Hold)> job) {
    if (auto hold = gate.tryAcquire()) {
        job(std::move(*hold));
        return;
    }
    actor.postAfter(retrySeconds, [&gate, &actor, job = std::move(job)]() mutable {
        whenSyncGateFree(gate, actor, std::move(job));
    });
}

SharedSyncGateHold shareHold(SyncGate::Hold hold) {
    return std::make_shared<std::optional<SyncGate::Hold>>(std::move(hold));
}

} // namespace tandri
