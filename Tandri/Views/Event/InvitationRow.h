#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventInvitation.h"

#include <functional>
#include <memory>
#include <string>

namespace tandri {

// A settled or expired invitation as a compact card with its status; an
// accepted one opens in the calendar when tapped. Accept and decline are
// handed in but offered nowhere.
struct InvitationRow {
    std::shared_ptr<EventInvitation> invitation;
    std::string currentMemberID;
    std::function<void()> accept;
    std::function<void()> decline;
    std::function<void()> openInCalendar;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
