#pragma once

#include "Platform/UI/Color.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <optional>
#include <string>

namespace tandri {

// The header card of both event sheets: whose event it is, the title, the
// time, the place and the calendar, drawn in the owner's colours or, for a
// joint event, in the joint colours with both avatars.
struct EventDetailHeader {
    std::string title;
    std::string ownerLabel;
    std::optional<std::string> ownerMemberID; // absent for a joint event
    std::string timeText;
    std::optional<std::string> location;
    std::optional<std::string> calendarTitle;
    bool isJoint = false;

    struct Look {
        platform::ui::Color fill;
        platform::ui::Color ownerLabel;
        platform::ui::Color title;
        platform::ui::Color details;
    };
    // Joint; else the owner's identity when there is an owner; else neither.
    static Look look(bool isJoint, std::optional<TandriIdentity> ownerIdentity);

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
