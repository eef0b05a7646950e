#pragma once

#include <string>

namespace tandri {

// The sheet opened from the calendar tab's top bar.
enum class CalendarSheet { datePicker, createInvite };

inline std::string calendarSheetID(CalendarSheet sheet) {
    return sheet == CalendarSheet::datePicker ? "datePicker" : "createInvite";
}

} // namespace tandri
