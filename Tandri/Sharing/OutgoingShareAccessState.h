#pragma once

#include "Platform/CloudKit/ShareParticipant.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/Sharing/ShareAccessRequester.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

class CloudKitCoupleSpaceService;

// What support needs to know of the own share's access requests; no names,
// no addresses, no URL.
struct OutgoingShareAccessState {
    std::string shareRecordName;
    platform::cloudkit::ShareParticipantPermission publicPermission =
        platform::cloudkit::ShareParticipantPermission::none;
    // Absent where the platform gave no value.
    std::optional<bool> allowsAccessRequests;
    bool urlPresent = false;
    std::vector<std::string> participantLines;
    std::vector<ShareAccessRequesterIdentityPresence> requesters;

    // "share=... publicPermission=... allowsAccessRequests=... url=... participants=[...] count=...
    // requesters=[...]"
    std::string summaryLine() const;

    bool operator==(const OutgoingShareAccessState&) const = default;
};

// "role=1,acceptance=2,permission=3,approvedRequester=false,userRecordID=true": the platform's integers.
std::string shareParticipantLine(const platform::cloudkit::ShareParticipant& participant);
// "name=true email=false phone=false userRecordID=true"
std::string identityPresenceText(const ShareAccessRequesterIdentityPresence& presence);
// "count=2 requesters=[<presence>; <presence>]"
std::string
describeRequesterIdentityPresences(const std::vector<ShareAccessRequesterIdentityPresence>& presences);

// The own share's state, logged; none when there is no own share.
std::optional<OutgoingShareAccessState> outgoingShareAccessState(
    CloudKitCoupleSpaceService& service,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
