#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ShareParticipant.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// One participant of a share as the pairing rules see it.
struct CloudKitShareParticipantIdentity {
    platform::cloudkit::ShareParticipantRole role = platform::cloudkit::ShareParticipantRole::unknown;
    platform::cloudkit::ShareParticipantAcceptanceStatus acceptanceStatus =
        platform::cloudkit::ShareParticipantAcceptanceStatus::unknown;
    std::optional<std::string> identifier;

    bool operator==(const CloudKitShareParticipantIdentity&) const = default;
};

// The user record name (the form member IDs take), else the e-mail address,
// the phone number or the formatted name, trimmed; none when all are blank.
std::optional<std::string>
shareParticipantIdentifier(const platform::cloudkit::ShareParticipant& participant);

// The identifiers of those who accepted, the owner left out, each text once, in order.
std::vector<std::string>
acceptedParticipantIdentifiers(const std::vector<CloudKitShareParticipantIdentity>& identities);
std::vector<std::string> acceptedShareParticipantIDs(const platform::cloudkit::Record& share);

// The people who joined the own share; empty when there is no share.
std::vector<std::string> fetchOutgoingShareParticipantIDs(
    CloudKitCoupleSpaceService& service, const std::string& ownerMemberID,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());
// Removes everyone but the owner and the participant whose identifier is
// keepID; saves only when someone was removed.
void removeOutgoingShareParticipants(
    CloudKitCoupleSpaceService& service, const std::optional<std::string>& keepID,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
