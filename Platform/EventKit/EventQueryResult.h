#pragma once

#include <vector>

#include "Platform/EventKit/Event.h"
#include "Platform/Foundation/Calendar.h"

namespace platform::eventkit {

// The occurrences a query found and the interval it covered completely: both
// ends included, empty when its end lies before its start. The store expands
// recurring series only up to a horizon, so the covered interval may end
// before the asked end; what lies beyond it was not looked at, and nothing
// there may be taken as gone.
struct EventQueryResult {
    std::vector<Event> events;
    DateInterval covered;
};

} // namespace platform::eventkit
