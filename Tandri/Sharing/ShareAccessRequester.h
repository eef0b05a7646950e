#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ShareParticipant.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandri {

// Someone waiting to join the own invite-only share, as the owner sees them.
// The id names the same person in every reading of the list: the user record
// name, else "requester-" and a short digest of what the cloud tells of them.
struct ShareAccessRequester {
    std::string id;
    std::optional<std::string> userRecordID;
    std::optional<std::string> displayName;
    // The e-mail address, else the phone number, the cloud knows them by:
    // a chosen name alone would let a stranger pass as the partner.
    std::optional<std::string> contact;

    bool operator==(const ShareAccessRequester&) const = default;
};

// Which identity facts a requester exposes, in this order.
struct ShareAccessRequesterIdentityPresence {
    bool hasNameComponents = false;
    bool hasEmailAddress = false;
    bool hasPhoneNumber = false;
    bool hasUserRecordID = false;

    bool hasAny() const { return hasNameComponents || hasEmailAddress || hasPhoneNumber || hasUserRecordID; }
    bool operator==(const ShareAccessRequesterIdentityPresence&) const = default;
};

ShareAccessRequesterIdentityPresence
identityPresenceOf(const platform::cloudkit::ShareAccessRequester& requester);

ShareAccessRequester makeShareAccessRequester(const platform::cloudkit::ShareAccessRequester& requester);

// The share's requesters in its order, each beside the cloud's requester it was made from.
std::vector<std::pair<ShareAccessRequester, platform::cloudkit::ShareAccessRequester>>
shareAccessRequesters(const platform::cloudkit::Record& share);

// The first requester of the share with the id. A requester the cloud tells
// nothing of matches no id: nobody could tell who would be let in.
std::optional<platform::cloudkit::ShareAccessRequester>
findShareAccessRequester(const platform::cloudkit::Record& share, const std::string& id);

} // namespace tandri
