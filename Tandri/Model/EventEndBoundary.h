#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

namespace tandri {

// When an event is over: a timed event at its end, an all-day event at the start
// of the day after the day that holds its end.
platform::Date eventEndBoundary(platform::Date endDate, bool isAllDay, const platform::Calendar& calendar);

// The boundary is at or before now: an event ends at the very instant of its boundary.
inline bool hasEventEnded(platform::Date endDate, bool isAllDay, platform::Date now,
                          const platform::Calendar& calendar) {
    return eventEndBoundary(endDate, isAllDay, calendar) <= now;
}

} // namespace tandri
