#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"

#include <string>

namespace tandri {

class CloudKitCoupleSpaceService;

// What CloudKit hands someone who opened an invite-only share link without
// being let in: no container or no zone owner. Never accepted.
bool isUninvitedShareMetadataStub(const std::string& containerIdentifier, const std::string& zoneOwnerName);
bool isUninvitedShareMetadataStub(const platform::cloudkit::ShareMetadata& metadata);

// The metadata behind a share URL. A look-up that gives neither metadata nor
// an error fails with internalError (1).
platform::cloudkit::ShareMetadata
fetchShareMetadata(CloudKitCoupleSpaceService& service, const std::string& url,
                   const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// Accepts the share, which adds its zone to the shared database. The stub is
// refused with notInvitedToShare before any request; the overall partial
// failure (2) of the acceptance is thrown as it came, the per-share results
// only logged.
void acceptShare(CloudKitCoupleSpaceService& service, const platform::cloudkit::ShareMetadata& metadata,
                 const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
