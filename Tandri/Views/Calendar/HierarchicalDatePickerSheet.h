#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Settings/CalendarMode.h"

#include <string>
#include <vector>

namespace tandri {

// The sheet that jumps the calendar tab to any date: a day grid, a month grid
// and a year grid; picking a day shows it in day mode and closes the sheet.
struct HierarchicalDatePickerSheet {
    platform::ui::Binding<platform::Date> selectedDate;
    platform::ui::Binding<CalendarMode> mode;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // The short stand-alone weekday symbols of the locale, the calendar's first weekday first.
    static std::vector<std::string> weekdaySymbols(const platform::Calendar& calendar,
                                                   const std::string& locale);
    // The first and last year of the page joined by " - "; the visible year alone for an empty page.
    static std::string yearRangeTitle(const std::vector<platform::Date>& page, platform::Date visibleMonth,
                                      const platform::Calendar& calendar);
};

} // namespace tandri
