#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

namespace tandri {

// The calendar answers NaN for a date it cannot form.
bool isFormedDate(platform::Date date);

// One calendar day after dayStart, or 86400 seconds when the calendar gives none.
platform::Date dayEndAfter(platform::Date dayStart, const platform::Calendar& calendar);

// The week of year holding the date, or 604800 seconds from fallbackStart when
// the calendar gives none (the callers differ on where that week starts).
platform::DateInterval weekIntervalOr(platform::Date date, platform::Date fallbackStart,
                                      const platform::Calendar& calendar);

} // namespace tandri
