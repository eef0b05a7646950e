/*
 * Formats the date title by picking one of three shapes: a single day, a week inside one month, or
 * a week that crosses into another.
 */
#include "Tandri/Views/Calendar/CompactDateTitle.h"

#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Calendar/CalendarDayBounds.h"

namespace tandri {

std::string compactDateTitle(platform::Date date, CalendarMode mode, const platform::Calendar& calendar,
                             const std::string& localeIdentifier) {
    const auto& monthDay = lookUpTemplateDateFormatter("MMM d", localeIdentifier, calendar);
    if (mode == CalendarMode::day)
        return monthDay.string(date);
    const platform::DateInterval week = weekIntervalOr(date, date, calendar);
    const platform::Date first = calendar.startOfDay(week.start);
    // The interval's end is the first moment after the week: with an end of Mar 9, 0:00, a day
    // less gives Mar 8.
    const platform::Date lastDay = calendar.addingDays(-1, week.end);
    const platform::Date last = isFormedDate(lastDay) ? calendar.startOfDay(lastDay) : week.end;
    const platform::DateComponents firstParts = calendar.components(first);
    const platform::DateComponents lastParts = calendar.components(last);
    // The year is compared too, so equal month numbers of different years do not count as one
    // month.
    if (firstParts.year == lastParts.year && firstParts.month == lastParts.month)
        return lookUpTemplateDateFormatter("MMM", localeIdentifier, calendar).string(first) + " " +
               std::to_string(firstParts.day) + "-" + std::to_string(lastParts.day);
    return monthDay.string(first) + "-" + monthDay.string(last);
}

} // namespace tandri
