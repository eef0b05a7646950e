#pragma once

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include <optional>
#include <string>

namespace tandri {

// What the accepted shared zones show this device.
struct CloudKitSharedReadDiagnostic {
    int sharedZoneCount = 0;
    int eventMirrorCount = 0;
    int commentCount = 0;
    // "EventInvitation" records other than history requests.
    int invitationCount = 0;
    // History requests: "EventInvitation" records whose name has the history-request prefix.
    int accessRequestCount = 0;
    std::optional<std::string> errorDescription;

    // One count a line, then the error if any, without a final line feed.
    std::string text() const;
};

// Reads every accepted "CoupleSpace" zone through the feed, one zone after
// another. Any failure stops the reading and gives all counts 0 with the
// error text. Never throws.
CloudKitSharedReadDiagnostic sharedReadDiagnostic(CloudKitCoupleSpaceService& service);

} // namespace tandri
