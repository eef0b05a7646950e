#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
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
    // What a look-up found, and what the presenter makes of it beyond the
    // sheet: `settle` runs on the main actor before the sheet shows the result.
    struct LookedUp {
        LookedUp(LookupResult result, std::function<void()> settle = {})
            : result(std::move(result)), settle(std::move(settle)) {}
        LookupResult result;
        std::function<void()> settle;
    };

    // Blocking cloud calls, run away from the main actor; they touch nothing of it.
    std::function<LookedUp(const std::string& url, const platform::CancellationToken&)> lookUp;
    std::function<std::optional<std::string>(const std::string& ownerID)> knownName;
    std::function<std::vector<std::string>(const platform::CancellationToken&)> outgoingParticipantIDs;
    std::function<void(const platform::cloudkit::ShareMetadata&)> onAccept;
    // On the main actor as a look-up starts, if given.
    std::function<void()> lookUpStarts;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
