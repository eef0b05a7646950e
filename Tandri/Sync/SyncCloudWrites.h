#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

namespace tandri {

// Brings the own zone in line with the device before anything is read back:
// on a first upload, cloud mirrors of events gone become deletions; then the
// zone root, the own profile, the changed mirrors, the cloud deletions of
// uploaded hard deletes, the shadows' upload state, cancelled invitations and
// unanswered history requests; last, the zones of former partners are left.
// Each call waits for the one before; any failure ends the run.
void writeToCloud(SyncRun& run, const SyncLocalPhase& local, const SyncCloudState& state);

// Sends the own profile unless the cloud copy matches, adopting a cloud copy
// that is newer; a blank name sends nothing.
void syncOwnMemberProfile(CloudKitCoupleSpaceService& cloud, SettingsStore& settings);

} // namespace tandri
