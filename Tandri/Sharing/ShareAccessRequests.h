#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/Sharing/ShareAccessRequester.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

class CloudKitCoupleSpaceService;

// Access requests to invite-only shares, where the platform offers them
// (service.accessRequestsAvailable()); callers check that first.

// The requester's side: asks the owner of the share at the URL to let the
// user in. A refusal of the URL itself is thrown as that error (unknownItem
// 11, permissionFailure 10, invalidArguments 12), not as the summary.
void requestShareAccess(
    CloudKitCoupleSpaceService& service, const std::string& url,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// The owner's side. None when the own share takes no requests: no share, a
// link share, or someone already joined; else who is waiting, maybe nobody.
std::optional<std::vector<ShareAccessRequester>> pendingShareAccessRequesters(
    CloudKitCoupleSpaceService& service,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());
// Lets the requester in, read-write. False when they no longer wait or
// someone already joined; requesterLookupFailed when the cloud cannot say who they are.
bool approveRequester(CloudKitCoupleSpaceService& service, const std::string& requesterID,
                      const platform::CancellationToken& cancellation = platform::CancellationToken::none());
// Nothing happens for a requester who no longer waits.
void denyRequester(CloudKitCoupleSpaceService& service, const std::string& requesterID,
                   const platform::CancellationToken& cancellation = platform::CancellationToken::none());
// Lets everyone waiting in, whoever joined before (the probe harness's
// path); returns how many were added.
int approveShareRequesters(
    CloudKitCoupleSpaceService& service,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
