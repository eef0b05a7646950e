#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/Server/ServerCall.h"
#include "Platform/CloudKit/ShareMetadata.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// Everything a share URL leads to. Only the URL's token is trusted: metadata
// handed back for acceptance is looked up again by its share's URL.
//
// Error shapes: metadata throws unknownItem (11) for a URL that names no
// share. acceptShares, requestAccess and lookUp answer per item, with an
// overall partial failure (2) listing the failed items: unknownItem (11) for
// an unknown URL or user, participantMayNeedVerification (33) for accepting
// an invite-only share one was not invited to, permissionFailure (10) for
// asking to join a share that takes no requests, invalidArguments (12) for
// the owner acting on their own share. requestAccess throws invalidArguments
// (12) where the platform offers no access requests.
class ShareService {
public:
    explicit ShareService(const ServerCall& call) : call_(call) {}

    ShareMetadata metadata(const std::string& url);
    AcceptSharesResult accept(const std::vector<ShareMetadata>& metadatas, const Fault* fault);
    ShareAccessRequestResult requestAccess(const std::vector<std::string>& urls, const Fault* fault);
    ShareParticipantsResult lookUp(const std::vector<UserLookupInfo>& lookups, const Fault* fault);

private:
    struct FoundShare {
        ZoneKey zone;
        Record share;
    };
    std::optional<FoundShare> find(const std::string& url);
    std::optional<CloudError> acceptOne(const ShareMetadata& metadata, std::optional<Record>& accepted);
    std::optional<CloudError> requestOne(const std::string& url);
    std::optional<UserAccount> findUser(const UserLookupInfo& lookup);

    const ServerCall& call_;
};

} // namespace platform::cloudkit
