#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Settings/CalendarMode.h"

#include <string>

namespace tandri {

// The top bar's date title: "Mar 3" for a day; for a week "Mar 2-8" within one
// month, else "Mar 30-Apr 5".
std::string compactDateTitle(platform::Date date, CalendarMode mode, const platform::Calendar& calendar,
                             const std::string& localeIdentifier);

} // namespace tandri
