#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Views/Pairing/PairingInviteDraft.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// Sends one letter of the pairing: which letter it is, what the partner
// should do first (letter 1), the exact message, and Send Invite, which
// offers the message in the share panel. It writes nothing.
struct PairingInviteSheet {
    PairingInviteDraft draft;
    std::optional<std::string> partnerName;
    std::function<void()> onSent;          // after the share panel completed; the sheet then closes
    std::function<void()> onUseAppleSheet; // only with a prepared share; the sheet then closes

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
