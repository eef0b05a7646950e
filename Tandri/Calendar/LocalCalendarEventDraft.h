#pragma once

#include "Tandri/Model/EventDetails.h"

namespace tandri {

// An event about to be created in a system calendar.
using LocalCalendarEventDraft = EventDetails;

} // namespace tandri
