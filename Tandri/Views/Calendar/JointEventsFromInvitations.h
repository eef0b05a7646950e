#pragma once

#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"

#include <memory>
#include <vector>

namespace tandri {

// The joint events of the invitations whose status text is exactly "accepted",
// in input order; archived ones and both directions included.
std::vector<JointScheduleEvent>
fromAcceptedInvitations(const std::vector<std::shared_ptr<EventInvitation>>& invitations);

} // namespace tandri
