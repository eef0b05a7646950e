#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Sync/SyncChildTasks.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// The end of a run that went through the whole cloud phase: own tombstones
// deleted 30 days ago or more go from the cloud and the store with their
// comments (best effort, retried next run; a cancellation ends the run), the
// reads are released, the hard deletes go locally, the notifications are
// delivered and the run finishes.
void completeCloudRun(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                      const SyncCloudState& state);

// Deletes the stored comments on the tombstones and the member's stored
// tombstones of their keys (a live mirror of such a key stays), then their
// shadows; saves.
void purgeExpiredMirrorTombstones(const std::vector<std::shared_ptr<EventMirror>>& tombstones,
                                  const std::string& memberID, platform::persistence::ModelContext& context);

// The pairs read from the service's own zone, in order.
ZoneComments ownZoneEntries(const ZoneComments& zoneComments, const CloudKitCoupleSpaceService& cloud);

} // namespace tandri
