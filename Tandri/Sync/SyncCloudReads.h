#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Cloud/CloudKitMemberProfile.h"
#include "Tandri/Cloud/SharedEventMirrors.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Sync/SyncChildTasks.h"
#include "Tandri/Sync/SyncCloudPhase.h"
#include "Tandri/Sync/SyncCloudState.h"
#include "Tandri/Sync/SyncRun.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The five reads of the partner's side, started together; the merges take
// them in this order, whatever order they end in.
struct SyncCloudReads {
    std::shared_ptr<SyncPendingRead<std::vector<std::shared_ptr<CalendarAccessRequest>>>> accessRequests;
    std::shared_ptr<SyncPendingRead<std::vector<CloudKitMemberProfile>>> memberProfiles;
    std::shared_ptr<SyncPendingRead<SharedEventMirrors>> sharedMirrors;
    std::shared_ptr<SyncPendingRead<ZoneComments>> comments;
    std::shared_ptr<SyncPendingRead<std::vector<std::shared_ptr<EventInvitation>>>> invitations;
};

// The accepted zones the partner owns, exactly, in their order; none without a partner.
std::vector<platform::cloudkit::ZoneID>
selectActiveSharedZones(const std::vector<platform::cloudkit::ZoneID>& acceptedZoneIDs,
                        const std::optional<std::string>& partnerID);

// Selects the partner's zones and starts the five reads over them; on the
// Mac, while they run, makes the stored own mirrors the union of this run's
// and the own zone's.
SyncCloudReads startCloudReads(SyncRun& run, const SyncLocalPhase& local, SyncChildTasks& tasks,
                               const SyncCloudState& state);

// The stored own mirrors become exactly the list: others of the member go,
// each of the list is written onto the stored own mirror of its key or
// inserted. Then saves.
void importOwnCloudMirrors(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                           platform::persistence::ModelContext& context, const std::string& memberID);

} // namespace tandri
