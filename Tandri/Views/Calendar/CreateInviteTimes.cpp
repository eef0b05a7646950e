/*
 * Keeps the create-invite form's start, end and all-day flag consistent as its controls change.
 * Times of day are placed through the calendar instead of by adding seconds to midnight, so days
 * with a clock change come out right. While all-day is on, timedRange holds the earlier timed
 * span; turning it off applies that time of day and duration to whatever day is then selected.
 */
#include "Tandri/Views/Calendar/CreateInviteTimes.h"

#include <algorithm>
#include <cmath>

namespace tandri {

using platform::Calendar;
using platform::Date;

namespace {

constexpr double hour = 3600;

int secondsIntoDay(const platform::DateComponents& time) {
    return time.hour * 3600 + time.minute * 60 + time.second;
}

// That time of day on the day of the date; none where the calendar cannot
// place it. A time the clock skips becomes the first instant after the skip,
// a repeated one its first occurrence (the calendar's choice).
std::optional<Date> timeOnDay(Date day, int hourOfDay, int minute, int second, const Calendar& calendar) {
    platform::DateComponents components = calendar.components(calendar.startOfDay(day));
    components.hour = hourOfDay;
    components.minute = minute;
    components.second = second;
    const std::optional<Date> date = calendar.date(components);
    if (!date)
        return std::nullopt;
    const int wanted = secondsIntoDay(components);
    // The day is compared as well, or 23:30 of the evening before would count as past a wanted
    // 0:30.
    const auto isPast = [&](Date instant) {
        const platform::DateComponents found = calendar.components(instant);
        return found.day == components.day && secondsIntoDay(found) >= wanted;
    };
    if (secondsIntoDay(calendar.components(*date)) == wanted)
        return date;
    // Skipped: the calendar placed it as far past the skip as it lies into it.
    double before = date->addingSeconds(-6 * hour).secondsSinceReferenceDate;
    double after = date->secondsSinceReferenceDate;
    // Halves the span until the two ends are a second apart, with the later end at or past the
    // wanted time. If the clock jumps from 2:00 to 3:00 and 2:30 is wanted, the calendar gives
    // 3:30, the search starts six hours earlier and it ends at 3:00.
    while (after - before > 1) {
        const double middle = std::floor((before + after) / 2);
        (isPast(Date{middle}) ? after : before) = middle;
    }
    return Date{after};
}

// The start of the clock hour holding the date.
Date startOfHour(Date date, const Calendar& calendar) {
    const platform::DateComponents components = calendar.components(date);
    // Subtracting the floor gives a fraction from 0 up to 1 for dates before the reference date
    // too: -0.25 gives 0.75.
    const double intoSecond = date.secondsSinceReferenceDate - std::floor(date.secondsSinceReferenceDate);
    // Works from the clock's minutes, so it also fits time zones with a half-hour offset:
    // 14:20:30.5 goes back 1230.5 seconds to 14:00.
    return date.addingSeconds(-(components.minute * 60.0 + components.second + intoSecond));
}

} // namespace

Date CreateInviteTimes::defaultInviteStart(Date day, Date now, const Calendar& calendar) {
    const Date dayStart = calendar.startOfDay(day);
    const Date candidate = timeOnDay(dayStart, 10, 0, 0, calendar).value_or(dayStart.addingSeconds(36000));
    // At exactly 10:00 today the start is already 11:00, and at 14:20 it is 15:00. Other days keep
    // 10:00, past ones included.
    if (calendar.isSameDay(day, now) && candidate <= now)
        return startOfHour(now, calendar).addingSeconds(hour);
    return candidate;
}

CreateInviteTimes CreateInviteTimes::initial(Date selectedDate, Date now, const Calendar& calendar) {
    const Date start = defaultInviteStart(selectedDate, now, calendar);
    return CreateInviteTimes{start, start.addingSeconds(hour)};
}

void CreateInviteTimes::moveToDay(Date day, Date now, const Calendar& calendar) {
    // An end at or before the start would give zero or less, so an hour is the floor.
    const double duration = std::max(endDate.timeIntervalSince(startDate), hour);
    const platform::DateComponents time = calendar.components(startDate);
    const Date start =
        timeOnDay(day, time.hour, time.minute, time.second, calendar).value_or(calendar.startOfDay(day));
    startDate = start;
    endDate = start.addingSeconds(duration);
    // Recomputes the end as the next midnight, since a fixed duration would miss it on a day with
    // a clock change.
    if (isAllDay)
        applyAllDayChange(true, now, calendar);
}

void CreateInviteTimes::moveStartTime(Date start) {
    if (isAllDay)
        return;
    const double duration = endDate.timeIntervalSince(startDate);
    startDate = start;
    // A span of 10:00 to 11:30 moved to 14:00 ends at 15:30; one of 20 minutes grows to an hour.
    endDate = start.addingSeconds(std::max(duration, hour));
}

void CreateInviteTimes::applyAllDayChange(bool isOn, Date now, const Calendar& calendar) {
    if (isOn) {
        // moveToDay calls this again while all-day is on, and the all-day span must not replace
        // the remembered times.
        if (!timedRange)
            timedRange = std::pair{startDate, endDate};
        startDate = calendar.startOfDay(startDate);
        const Date nextDay = calendar.addingDays(1, startDate);
        // The next day comes from the calendar because a day can last 23 or 25 hours; 86400
        // seconds is the fallback if that gives no later date.
        endDate = nextDay > startDate ? nextDay : startDate.addingSeconds(86400);
        return;
    }
    std::pair<Date, Date> range;
    if (timedRange) {
        range = *timedRange;
    } else {
        const Date start = defaultInviteStart(startDate, now, calendar);
        range = {start, start.addingSeconds(hour)};
    }
    const double duration = std::max(range.second.timeIntervalSince(range.first), hour);
    const platform::DateComponents time = calendar.components(range.first);
    // The day comes from startDate, the time from the range: 14:30 to 16:00 on Mar 3, moved to Mar
    // 5 while all-day, returns as 14:30 to 16:00 on Mar 5.
    const Date start = timeOnDay(startDate, time.hour, time.minute, 0, calendar)
                           .value_or(calendar.startOfDay(startDate).addingSeconds(36000));
    startDate = start;
    endDate = start.addingSeconds(duration);
    // Cleared so that the next switch to all-day remembers the times of that moment.
    timedRange.reset();
}

} // namespace tandri
