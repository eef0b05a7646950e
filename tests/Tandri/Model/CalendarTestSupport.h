#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/TimeZone.h"

namespace tandri::test_support {

// A calendar away from UTC, so that day boundaries of the rules show.
inline platform::Calendar berlinCalendar() {
    return platform::Calendar(*platform::TimeZone::named("Europe/Berlin"));
}

inline platform::Date at(const platform::Calendar& calendar, int year, int month, int day, int hour = 0,
                         int minute = 0, int second = 0) {
    return *calendar.date(platform::DateComponents{year, month, day, hour, minute, second});
}

} // namespace tandri::test_support
