#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Sharing/PreparedCloudShare.h"

#include <optional>
#include <string>

namespace tandri {

// The title every share of the app carries, and the sharing panel shows.
inline constexpr const char* shareTitle = "Tandri";

// The own share on the zone root "couple-space-root", through the private
// database. The root operations themselves are the service's.

// The share to send: the existing one (turned into a link share while nobody
// has joined), else a new link share, else, where the region refuses link
// shares, an invite-only one. A share another device of the user made in the
// meantime is adopted. A root whose owner changed is not saved when a share exists.
PreparedCloudShare
prepareShare(CloudKitCoupleSpaceService& service, const std::string& ownerMemberID,
             const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// None when there is no root or the root has no share.
std::optional<platform::cloudkit::Record>
fetchRootShare(CloudKitCoupleSpaceService& service,
               const platform::CancellationToken& cancellation = platform::CancellationToken::none());
// invalidShareRecord when the record is not a share.
platform::cloudkit::Record
fetchShare(CloudKitCoupleSpaceService& service, const platform::cloudkit::RecordID& shareRecordID,
           const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// Saves the root together with a new share titled "Tandri": read-write for
// anyone with the link, or invite-only (taking access requests where the
// device offers them).
platform::cloudkit::Record saveNewShare(CloudKitCoupleSpaceService& service, platform::cloudkit::Record root,
                                        bool inviteOnly);
// The share as the server holds it after saving its pending changes.
platform::cloudkit::Record saveShare(CloudKitCoupleSpaceService& service, platform::cloudkit::Record share);

// Turns a share nobody has joined into a link share; where the region
// refuses that, the server copy, taking access requests.
platform::cloudkit::Record ensureShareSupportsLinkInvitation(CloudKitCoupleSpaceService& service,
                                                             platform::cloudkit::Record share);
// Never throws: when the save fails, the share it was given, carrying the unsaved change.
platform::cloudkit::Record ensureAllowsAccessRequests(CloudKitCoupleSpaceService& service,
                                                      platform::cloudkit::Record share);

} // namespace tandri
