#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventInvitation.h"

#include <functional>
#include <memory>
#include <string>

namespace tandri {

// An open invitation as a ticket: the date stub in the creator's colours, the
// details, and the actions that fit the user's side of it.
struct InvitationTicket {
    std::shared_ptr<EventInvitation> invitation;
    std::string currentMemberID;
    std::function<void()> accept;
    std::function<void()> decline;
    std::function<void()> withdraw;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
