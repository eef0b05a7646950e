#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Sharing/TwoPersonPairingEvaluation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandri {

using ZoneComments =
    std::vector<std::pair<platform::cloudkit::ZoneID, std::vector<std::shared_ptr<EventComment>>>>;

// What the cloud phase learns on its way, for its later steps.
struct SyncCloudState {
    // The pairing as the cloud tells it, and as this device had it recorded.
    std::vector<std::string> fetchedOutgoingIDs;
    std::vector<platform::cloudkit::ZoneID> acceptedZoneIDs;
    std::vector<std::string> incomingOwnerIDs;
    std::optional<std::string> recordedPartnerID;
    std::vector<std::string> recordedOutgoingIDs;
    TwoPersonPairingEvaluation evaluation;

    // What the merges kept of the reads, for the re-uploads and the purge.
    std::vector<std::shared_ptr<CalendarAccessRequest>> inPairRequests;
    ZoneComments zoneComments;
    std::vector<std::shared_ptr<EventComment>> inPairComments;
    std::vector<std::shared_ptr<EventInvitation>> inPairInvitations;

    const std::optional<std::string>& resolvedPartnerID() const { return evaluation.partnerOwnerID; }
};

} // namespace tandri
