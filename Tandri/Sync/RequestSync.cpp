/*
 * Hands a screen's request to the sync coordinator on the calling thread, unless the settings show
 * a sync running or the gate refuses.
 */
#include "Tandri/Sync/RequestSync.h"

namespace tandri {

void requestSync(const SyncEnvironment& environment, SettingsStore& settings,
                 platform::persistence::ModelContext& context) {
    if (settings.syncPhase().get() == SyncPhase::syncing)
        return;
    const auto hold = environment.gate.tryAcquire();
    if (!hold)
        return;
    environment.coordinator().foregroundSync(context, settings, false, platform::CancellationToken::none());
}

} // namespace tandri
