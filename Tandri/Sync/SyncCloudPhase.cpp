#include "Tandri/Sync/SyncCloudPhase.h"

namespace tandri {

void runCloudPhase(SyncRun& run, SyncLocalPhase&) {
    // The cloud phase is not built yet. The run stops before its first cloud
    // read and claims no completed sync: lastSyncAt and the hard deletes stay.
    run.settings.setSyncPhase(SyncPhase::idle);
    run.mark("cloudPhaseNotBuilt");
}

} // namespace tandri
