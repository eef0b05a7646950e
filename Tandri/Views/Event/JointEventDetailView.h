#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <memory>

namespace tandri {

// The detail sheet of one joint event: the joint header card, the notes and
// the thread of the invitation it came from. The presenter finds the
// invitation; the sheet never looks it up.
struct JointEventDetailView {
    JointScheduleEvent event;
    std::shared_ptr<EventInvitation> invitation;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
