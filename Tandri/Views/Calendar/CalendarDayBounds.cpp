/*
 * Wraps the calendar's day and week arithmetic, replacing an unusable answer with a span of fixed
 * length.
 */
#include "Tandri/Views/Calendar/CalendarDayBounds.h"

#include <cmath>

namespace tandri {

bool isFormedDate(platform::Date date) {
    return std::isfinite(date.secondsSinceReferenceDate);
}

platform::Date dayEndAfter(platform::Date dayStart, const platform::Calendar& calendar) {
    // Asking the calendar keeps a day right when the clocks change and it lasts 23 or 25 hours.
    const platform::Date next = calendar.addingDays(1, dayStart);
    return isFormedDate(next) ? next : dayStart.addingSeconds(86400);
}

platform::DateInterval weekIntervalOr(platform::Date date, platform::Date fallbackStart,
                                      const platform::Calendar& calendar) {
    const platform::DateInterval week = calendar.weekInterval(date);
    // Also turns down an empty or reversed week.
    if (isFormedDate(week.start) && isFormedDate(week.end) && week.end > week.start)
        return week;
    return {fallbackStart, fallbackStart.addingSeconds(604800)};
}

} // namespace tandri
