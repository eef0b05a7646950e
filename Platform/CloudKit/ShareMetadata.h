#pragma once

#include "Platform/CloudKit/Record.h"

#include <optional>
#include <string>

namespace platform::cloudkit {

// What a share URL tells the signed-in user. Someone not let into an
// invite-only share gets the uninvited stub: an empty container identifier,
// a share whose zone owner name is empty, and unknown role and status.
struct ShareMetadata {
    ShareMetadata(std::string containerIdentifier, Record share)
        : containerIdentifier(std::move(containerIdentifier)), share(std::move(share)) {}

    std::string containerIdentifier;
    Record share;
    std::optional<RecordID> hierarchicalRootRecordID;
    ShareParticipantRole participantRole = ShareParticipantRole::unknown;
    ShareParticipantAcceptanceStatus participantStatus = ShareParticipantAcceptanceStatus::unknown;
    ShareParticipantPermission participantPermission = ShareParticipantPermission::unknown;
    UserIdentity ownerIdentity;
};

} // namespace platform::cloudkit
