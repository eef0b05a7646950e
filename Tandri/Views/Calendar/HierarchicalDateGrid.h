#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Tandri/Views/Calendar/HierarchicalMonthDay.h"

#include <vector>

namespace tandri {

// The date arithmetic behind the date picker's three grids.

// The first instant of the date's month (the start of the date's day when the
// calendar cannot form it).
platform::Date monthStart(platform::Date date, const platform::Calendar& calendar);
// 42 cells, six weeks from the start of the week holding the month's first day.
std::vector<HierarchicalMonthDay> monthGridDays(platform::Date date, const platform::Calendar& calendar);
// The first days of the twelve months of the date's year.
std::vector<platform::Date> monthsOfYear(platform::Date date, const platform::Calendar& calendar);
// 1 January of the twelve years from five before the date's year to six after it.
std::vector<platform::Date> yearPage(platform::Date date, const platform::Calendar& calendar);

} // namespace tandri
