#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/TimeZone.h"

namespace tandri {

// The device's calendar, in its current time zone, as the rules that say "the
// current calendar" read it when the caller gives none.
inline platform::Calendar currentCalendar() {
    return platform::Calendar(platform::TimeZone::current());
}

} // namespace tandri
