/*
 * Turns a date into the cells of the day, month and year grids through calendar components, not
 * fixed second counts. The grids build on two steps: forming the first day of a year and month,
 * and falling back when that fails. Dates that come out non-finite are left out, so a grid can be
 * shorter than its nominal size.
 */
#include "Tandri/Views/Calendar/HierarchicalDateGrid.h"

#include <cmath>

namespace tandri {
namespace {

bool isFormed(platform::Date date) {
    return std::isfinite(date.secondsSinceReferenceDate);
}

// Empty when the calendar gives no date or a non-finite one; callers then skip the cell or fall
// back.
std::optional<platform::Date> firstDayOf(int year, int month, const platform::Calendar& calendar) {
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = 1;
    const auto date = calendar.date(components);
    if (!date || !isFormed(*date))
        return std::nullopt;
    return calendar.startOfDay(*date);
}

} // namespace

platform::Date monthStart(platform::Date date, const platform::Calendar& calendar) {
    const auto components = calendar.components(date);
    if (const auto first = firstDayOf(components.year, components.month, calendar))
        return *first;
    return calendar.startOfDay(date);
}

std::vector<HierarchicalMonthDay> monthGridDays(platform::Date date, const platform::Calendar& calendar) {
    const platform::Date start = monthStart(date, calendar);
    if (!isFormed(start))
        return {};
    // The month's first day rarely opens a week: if it is a Wednesday and weeks start on Sunday,
    // three cells of the previous month come first. At most six lead, and 6 + 31 = 37 fits in 42.
    const platform::DateInterval week = calendar.weekInterval(start);
    if (!isFormed(week.start))
        return {};
    // Every cell is a day's start, so the displayed month's are those from its start to the next month's.
    const platform::Date next =
        monthStart(calendar.adding(platform::CalendarUnit::month, 1, start), calendar);
    std::vector<HierarchicalMonthDay> cells;
    for (const platform::Date day : calendar.dayStarts(week.start, 42))
        if (isFormed(day))
            cells.push_back(HierarchicalMonthDay{day, day >= start && day < next});
    return cells;
}

std::vector<platform::Date> monthsOfYear(platform::Date date, const platform::Calendar& calendar) {
    const int year = calendar.components(date).year;
    std::vector<platform::Date> months;
    for (int month = 1; month <= 12; ++month)
        if (const auto first = firstDayOf(year, month, calendar))
            months.push_back(*first);
    return months;
}

std::vector<platform::Date> yearPage(platform::Date date, const platform::Calendar& calendar) {
    const int year = calendar.components(date).year;
    std::vector<platform::Date> years;
    // A date in 2024 gives offsets 0 to 11 the years 2019 to 2030.
    for (int offset = 0; offset < 12; ++offset)
        if (const auto first = firstDayOf(year - 5 + offset, 1, calendar))
            years.push_back(*first);
    return years;
}

} // namespace tandri
