#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// Whose shared database gains or loses the zone when a share is saved.
struct ShareMembershipChanges {
    std::vector<std::string> joined;
    std::vector<std::string> left;
};

// The identity the cloud vouches for: record name, look-up info and name.
UserIdentity identityOf(const UserAccount& account);

// The owner's side of shares: the content a new share starts with and the
// edits a later save applies. Never trusts what the client says about
// participants beyond who to add or remove.
class ShareWriter {
public:
    explicit ShareWriter(const ServerCall& call) : call_(call) {}

    // Turns the incoming new share into its stored form: the owner as its one
    // accepted participant, a fresh URL, the asked-for public permission and
    // access-request setting, then the participants the owner added.
    std::optional<CloudError> createShare(Record& share, ShareMembershipChanges& changes,
                                          std::string& mintedToken);
    // Applies the owner's pending edits to the stored share content.
    std::optional<CloudError> applyEdits(const ShareInfo::PendingChanges& edits, ShareInfo& stored,
                                         ShareMembershipChanges& changes);

private:
    std::optional<CloudError> refuseForRegion(ShareParticipantPermission permission) const;

    const ServerCall& call_;
};

} // namespace platform::cloudkit
