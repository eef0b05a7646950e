#pragma once

#include "Tandri/Model/EventDetails.h"

namespace tandri {

// The values of the create-invite form, as typed.
using CreateInviteDraft = EventDetails;

} // namespace tandri
