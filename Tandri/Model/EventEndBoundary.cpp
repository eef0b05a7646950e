#include "Tandri/Model/EventEndBoundary.h"

namespace tandri {

platform::Date eventEndBoundary(platform::Date endDate, bool isAllDay, const platform::Calendar& calendar) {
    if (!isAllDay)
        return endDate;
    const platform::Date dayStart = calendar.startOfDay(endDate);
    const platform::Date nextDay = calendar.addingDays(1, dayStart);
    // The calendar gives the date back unchanged when it cannot add the day.
    return nextDay > dayStart ? nextDay : dayStart.addingSeconds(86400);
}

} // namespace tandri
