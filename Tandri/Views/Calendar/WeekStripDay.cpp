/*
 * Works out the days of a week and which of three interval lists touch each one.
 * WeekStripDay::makeWeek derives each day's bounds from the calendar and tests every list against
 * them through intervalTouchesDay.
 */
#include "Tandri/Views/Calendar/WeekStripDay.h"

#include <algorithm>
#include <cmath>

namespace tandri {
namespace {

// NaN and the infinities count as dates that could not be formed.
bool isFormed(platform::Date date) {
    return std::isfinite(date.secondsSinceReferenceDate);
}

bool anyTouches(const std::vector<platform::DateInterval>& intervals, platform::Date dayStart,
                platform::Date dayEnd) {
    return std::any_of(intervals.begin(), intervals.end(), [&](const platform::DateInterval& interval) {
        return intervalTouchesDay(interval, dayStart, dayEnd);
    });
}

} // namespace

bool intervalTouchesDay(const platform::DateInterval& interval, platform::Date dayStart,
                        platform::Date dayEnd) {
    // Both comparisons are strict: an interval from 22:00 to midnight touches its own day but not
    // the next, whose dayStart equals its end.
    if (interval.duration() > 0)
        return interval.start < dayEnd && interval.end > dayStart;
    // A negative length matches neither case and touches no day.
    return interval.duration() == 0 && interval.start >= dayStart && interval.start < dayEnd;
}

std::vector<WeekStripDay> WeekStripDay::makeWeek(platform::Date date,
                                                 const std::vector<platform::DateInterval>& mine,
                                                 const std::vector<platform::DateInterval>& partner,
                                                 const std::vector<platform::DateInterval>& joint,
                                                 const platform::Calendar& calendar) {
    if (!isFormed(date))
        return {};
    const platform::DateInterval week = calendar.weekInterval(date);
    if (!isFormed(week.start))
        return {};
    const platform::Date first = calendar.startOfDay(week.start);
    std::vector<WeekStripDay> days;
    for (int i = 0; i < 7; ++i) {
        // Stepping through the calendar, not by 86400 seconds, allows for days of 23 or 25 hours.
        const platform::Date dayStart = calendar.addingDays(i, first);
        // A day without a finite start or end is left out, so the result can hold fewer than
        // seven.
        if (!isFormed(dayStart))
            continue;
        const platform::Date dayEnd = calendar.addingDays(1, dayStart);
        if (!isFormed(dayEnd))
            continue;
        days.push_back(WeekStripDay{dayStart, anyTouches(mine, dayStart, dayEnd),
                                    anyTouches(partner, dayStart, dayEnd),
                                    anyTouches(joint, dayStart, dayEnd)});
    }
    return days;
}

} // namespace tandri
