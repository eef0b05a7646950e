#pragma once

#include "Tandri/Sharing/ShareAccessRequester.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

enum class ShareAccessRequestDecision { approveAutomatically, offer, ignore };

struct DecidedShareAccessRequest {
    ShareAccessRequester requester;
    ShareAccessRequestDecision decision;

    bool operator==(const DecidedShareAccessRequest&) const = default;
};

// In the requesters' order. Once someone joined the own share nobody else is
// let in; otherwise only the first requester whose user record name is the
// recorded partner's is approved without asking, and the others are offered.
std::vector<DecidedShareAccessRequest>
decideShareAccessRequests(const std::vector<ShareAccessRequester>& requesters,
                          const std::vector<std::string>& outgoingParticipantIDs,
                          const std::optional<std::string>& recordedPartnerID);

// Whether a person ("_...") owns one of the zones without being among the
// known owners, all compared trimmed: how an approved request shows itself.
bool containsNewZoneOwner(const std::vector<std::string>& ownerIDs,
                          const std::vector<std::string>& knownOwnerIDs);

} // namespace tandri
