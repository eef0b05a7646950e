#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandri {

// Opens the invite link the partner sent: the user pastes the whole message
// or the bare link, sees whether it holds a share link, looks it up, confirms
// with the inviter's name and whether this completes the pairing, and the
// presenter accepts the share. It calls no cloud service of its own.
struct AcceptInviteLinkSheet {
    using LookupResult =
        std::variant<ShareInvitationLinkPolicy::LookupOutcome, ShareInvitationLinkPolicy::Failure>;

    // Blocking cloud calls, run away from the main actor.
    std::function<LookupResult(const std::string& url, const platform::CancellationToken&)> lookUp;
    std::function<std::optional<std::string>(const std::string& ownerID)> knownName;
    std::function<std::vector<std::string>(const platform::CancellationToken&)> outgoingParticipantIDs;
    std::function<void(const platform::cloudkit::ShareMetadata&)> onAccept;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
