#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Settings/CalendarMode.h"

namespace tandri {

// What picking a day hands back to the calendar tab.
struct CalendarDateSelectionResult {
    platform::Date selectedDate;
    CalendarMode mode = CalendarMode::day;

    bool operator==(const CalendarDateSelectionResult&) const = default;
};

} // namespace tandri
