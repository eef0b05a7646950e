/*
 * Steps simple daily and weekly recurrences by adding a fixed number of days to a wall-clock time.
 * The factory turns away rules and starts that plain day steps cannot serve, so next() needs no
 * further checks beyond the count and the last year. Each object is a one-way cursor: next() uses
 * it up.
 */
#include "Platform/EventKit/DayStepRule.h"

#include <algorithm>
#include <iterator>

namespace platform::eventkit {

namespace {
// libical's iterator steps on ICU's calendar, which is Julian before the
// reform of October 1582: days counted across it land on other dates.
constexpr int firstYear = 1583;

bool hasNone(const short* parts) {
    // libical marks the end of a BY list with this value, so finding it first means the list is
    // empty.
    return parts[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

bool hasNoByPart(const icalrecurrencetype& rule) {
    const short* parts[] = {rule.by_second,  rule.by_minute,    rule.by_hour,
                            rule.by_day,     rule.by_month_day, rule.by_year_day,
                            rule.by_week_no, rule.by_month,     rule.by_set_pos};
    return std::all_of(std::begin(parts), std::end(parts), hasNone);
}

// What libical's iterator accepts as a start: every field in its range.
bool isSteppableStart(const icaltimetype& start) {
    // The month is checked before icaltime_days_in_month is called with it; the year lets 29
    // February pass only in leap years.
    return start.year >= firstYear && start.year <= DayStepRule::lastYear && start.month >= 1 &&
           start.month <= 12 && start.day >= 1 &&
           start.day <= icaltime_days_in_month(start.month, start.year) && start.hour >= 0 &&
           start.hour <= 23 && start.minute >= 0 && start.minute <= 59 && start.second >= 0 &&
           start.second <= 59;
}
} // namespace

std::optional<DayStepRule> DayStepRule::of(const icalrecurrencetype& rule, const icaltimetype& start) {
    const bool daily = rule.freq == ICAL_DAILY_RECURRENCE;
    if ((!daily && rule.freq != ICAL_WEEKLY_RECURRENCE) || rule.interval < 1 || rule.count < 0 ||
        !icaltime_is_null_time(rule.until) || rule.rscale || rule.skip != ICAL_SKIP_OMIT ||
        !hasNoByPart(rule) || !isSteppableStart(start))
        return std::nullopt;
    icaltimetype first = start;
    first.zone = nullptr;
    // Every second week becomes 2 * 7 = 14 days. A count of 0 means the rule has no COUNT, so the
    // series is bounded only by the last year.
    return DayStepRule(first, rule.interval * (daily ? 1 : 7),
                       rule.count > 0 ? std::optional(rule.count) : std::nullopt);
}

icaltimetype DayStepRule::next() {
    // An absent remaining_ does not equal 0, so a rule without COUNT passes. Nothing changes on
    // this path, so later calls keep giving the null time.
    if (remaining_ == 0 || next_.year > lastYear)
        return icaltime_null_time();
    if (remaining_)
        --*remaining_;
    // Copied before the step, so the first call gives the start itself: 30 January 2024 with 14
    // days gives that date, then 13 February.
    const icaltimetype instance = next_;
    icaltime_adjust(&next_, stepDays_, 0, 0, 0);
    return instance;
}

} // namespace platform::eventkit
