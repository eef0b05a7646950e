#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <vector>

namespace tandri {

// One day of the week strip with its three marks.
struct WeekStripDay {
    platform::Date date; // the start of the day
    bool hasMine = false;
    bool hasPartner = false;
    bool hasJoint = false;

    bool operator==(const WeekStripDay&) const = default;

    // The days of the week holding the date, each marked when an interval of
    // the user's, the partner's or the joint list touches it.
    static std::vector<WeekStripDay> makeWeek(platform::Date date,
                                              const std::vector<platform::DateInterval>& mine,
                                              const std::vector<platform::DateInterval>& partner,
                                              const std::vector<platform::DateInterval>& joint,
                                              const platform::Calendar& calendar);
};

// Whether the interval touches the day [dayStart, dayEnd): an interval of zero
// length touches the day it starts in; a longer one must overlap it.
bool intervalTouchesDay(const platform::DateInterval& interval, platform::Date dayStart,
                        platform::Date dayEnd);

} // namespace tandri
