#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

namespace tandri {

// For an invite link that opened the iCloud sign-in page instead of the app:
// the link is fine, here are the three usual causes, and a ready-made tips
// text to send the partner. It takes nothing and reports nothing.
struct InviteLinkHelpSheet {
    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
