/*
 * Does day, week and date arithmetic in one time zone on top of a single ICU Gregorian calendar.
 * Most questions place that calendar at a date, read its fields as a civil day, shift the day
 * number and turn the result back into an instant, so days of 23 or 25 hours come out right. Even
 * const methods move the shared ICU calendar, so one object must not be used from two threads at
 * once; each copy has its own. Dates ICU cannot place give a neutral answer, not an exception.
 */
#include "Platform/Foundation/Calendar.h"

#include "Platform/Foundation/IcuBridge.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unicode/gregocal.h>

namespace platform {

namespace {

// A day on the wall calendar; day may run past the month (ICU normalises it).
struct CivilDay {
    // Counts through year 0 without an era: 0 is 1 BC.
    int32_t extendedYear = 0;
    int32_t month = 0; // ICU's, from 0
    int32_t day = 0;
    // ICU's, from 1 for Sunday to 7 for Saturday.
    int32_t weekday = 0;
};

// False for dates ICU cannot place; the calendar then holds its old time.
bool place(icu::Calendar& calendar, Date date) {
    if (!std::isfinite(date.secondsSinceReferenceDate))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(icubridge::udate(date), status);
    return U_SUCCESS(status);
}

// Call it only after place() has succeeded; otherwise it reads the fields of an earlier date.
int32_t field(const icu::Calendar& calendar, UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    return calendar.get(which, status);
}

std::optional<CivilDay> civilDay(icu::Calendar& calendar, Date date) {
    if (!place(calendar, date))
        return std::nullopt;
    return CivilDay{field(calendar, UCAL_EXTENDED_YEAR), field(calendar, UCAL_MONTH),
                    field(calendar, UCAL_DATE), field(calendar, UCAL_DAY_OF_WEEK)};
}

// ICU counts this day number in local time, so two dates on one wall-calendar day share it and
// differences count midnights, not spans of 24 hours.
std::optional<int32_t> julianDay(icu::Calendar& calendar, Date date) {
    if (!place(calendar, date))
        return std::nullopt;
    return field(calendar, UCAL_JULIAN_DAY);
}

void setWallTime(icu::Calendar& calendar, const CivilDay& day, int32_t hour, int32_t minute, int32_t second) {
    // Drops the fields and milliseconds of the last date, which would otherwise mix with the new
    // ones. The zone and the week settings stay.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, day.extendedYear);
    calendar.set(UCAL_MONTH, day.month);
    calendar.set(UCAL_DATE, day.day);
    calendar.set(UCAL_HOUR_OF_DAY, hour);
    calendar.set(UCAL_MINUTE, minute);
    calendar.set(UCAL_SECOND, second);
}

// Where midnight is skipped, the day starts with the first instant after the
// gap; where it repeats, with its earlier occurrence (set at construction).
Date startOfCivilDay(icu::Calendar& calendar, const CivilDay& day) {
    setWallTime(calendar, day, 0, 0, 0);
    // ICU applies the option when getTime() computes the instant, so it must be set before and put
    // back after. With a gap from 23:30 to 00:30 the day starts at 00:30; the usual option would
    // give 01:00.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    UErrorCode status = U_ZERO_ERROR;
    const UDate start = calendar.getTime(status);
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return icubridge::date(start);
}

// Moves only the day number, which may also fall to 0 or below; month and weekday stay as they
// were, so weekday no longer fits the result.
CivilDay shifted(CivilDay day, int32_t days) {
    day.day += days;
    return day;
}

UCalendarDateFields icuField(CalendarUnit unit) {
    switch (unit) {
    case CalendarUnit::second:
        return UCAL_SECOND;
    case CalendarUnit::minute:
        return UCAL_MINUTE;
    case CalendarUnit::hour:
        // ICU adds hours as elapsed time, but days and longer units by the calendar, keeping the
        // wall-clock time.
        return UCAL_HOUR_OF_DAY;
    case CalendarUnit::day:
        return UCAL_DATE;
    case CalendarUnit::weekOfYear:
        return UCAL_WEEK_OF_YEAR;
    case CalendarUnit::month:
        return UCAL_MONTH;
    case CalendarUnit::year:
        return UCAL_EXTENDED_YEAR;
    }
    return UCAL_DATE;
}

} // namespace

Calendar::Calendar(TimeZone timeZone, int firstWeekday, int minimumDaysInFirstWeek)
    : timeZone_(std::move(timeZone)) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale gives neutral defaults; the week rules come from the arguments set below,
    // clamped because ICU expects 1 to 7.
    calendar_ = std::make_unique<icu::GregorianCalendar>(timeZone_.icuZone(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU could not make a Gregorian calendar: ") +
                                 u_errorName(status));
    calendar_->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(std::clamp(firstWeekday, 1, 7)));
    calendar_->setMinimalDaysInFirstWeek(static_cast<uint8_t>(std::clamp(minimumDaysInFirstWeek, 1, 7)));
    // The earlier of two equal wall-clock times is used for each instant computed from fields, not
    // just for midnight.
    calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
}

Calendar Calendar::forLocale(TimeZone timeZone, const std::string& localeIdentifier) {
    UErrorCode status = U_ZERO_ERROR;
    // Made only to read the locale's two week settings. If ICU fails, the constructor's default
    // week rules apply.
    const icu::GregorianCalendar weekSource(timeZone.icuZone(), icubridge::gregorianLocale(localeIdentifier),
                                            status);
    if (U_FAILURE(status))
        return Calendar(std::move(timeZone));
    return Calendar(std::move(timeZone), weekSource.getFirstDayOfWeek(status),
                    weekSource.getMinimalDaysInFirstWeek());
}

// The ICU calendar is cloned, not shared, as the methods of one copy would otherwise move the
// other's.
Calendar::Calendar(const Calendar& other) : timeZone_(other.timeZone_), calendar_(other.calendar_->clone()) {}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) {
        timeZone_ = other.timeZone_;
        calendar_.reset(other.calendar_->clone());
    }
    return *this;
}

Calendar::~Calendar() = default;

const std::string& Calendar::identifier() {
    static const std::string gregorian = "gregorian";
    return gregorian;
}

int Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    return calendar_->getFirstDayOfWeek(status);
}

int Calendar::minimumDaysInFirstWeek() const {
    return calendar_->getMinimalDaysInFirstWeek();
}

Date Calendar::startOfDay(Date date) const {
    const auto day = civilDay(*calendar_, date);
    // A date ICU cannot place comes back unchanged, as it does from adding().
    return day ? startOfCivilDay(*calendar_, *day) : date;
}

Date Calendar::addingDays(int days, Date date) const {
    return adding(CalendarUnit::day, days, date);
}

Date Calendar::adding(CalendarUnit unit, int amount, Date date) const {
    if (!place(*calendar_, date))
        return date;
    UErrorCode status = U_ZERO_ERROR;
    // ICU pins a day the target month lacks: January 31 plus one month is the last day of
    // February.
    calendar_->add(icuField(unit), amount, status);
    const UDate result = calendar_->getTime(status);
    return U_SUCCESS(status) ? icubridge::date(result) : date;
}

DateComponents Calendar::components(Date date) const {
    if (!place(*calendar_, date))
        return {};
    return DateComponents{
        .year = field(*calendar_, UCAL_EXTENDED_YEAR),
        .month = field(*calendar_, UCAL_MONTH) + 1,
        .day = field(*calendar_, UCAL_DATE),
        .hour = field(*calendar_, UCAL_HOUR_OF_DAY),
        .minute = field(*calendar_, UCAL_MINUTE),
        .second = field(*calendar_, UCAL_SECOND),
        .weekday = field(*calendar_, UCAL_DAY_OF_WEEK),
    };
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    if (components.month < 1 || components.month > 12 || components.hour < 0 || components.hour > 23 ||
        components.minute < 0 || components.minute > 59 || components.second < 0 || components.second > 59)
        return std::nullopt;
    // The month length is asked with day 1 set, as ICU would roll February 30 into March and then
    // report March's length. The weekday of the components is ignored.
    const CivilDay day{components.year, components.month - 1, 1};
    setWallTime(*calendar_, day, 0, 0, 0);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t daysInMonth = calendar_->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status) || components.day < 1 || components.day > daysInMonth)
        return std::nullopt;
    // A valid time that a clock change skips is not refused: with a gap from 02:00 to 03:00, 02:30
    // becomes 03:30.
    setWallTime(*calendar_, shifted(day, components.day - 1), components.hour, components.minute,
                components.second);
    const UDate result = calendar_->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icubridge::date(result);
}

int Calendar::daysBetween(Date from, Date to) const {
    const auto fromDay = julianDay(*calendar_, from);
    const auto toDay = julianDay(*calendar_, to);
    // Negative when to lies on an earlier day; 0 also stands for a date that cannot be placed.
    return fromDay && toDay ? *toDay - *fromDay : 0;
}

bool Calendar::isSameDay(Date a, Date b) const {
    const auto dayOfA = julianDay(*calendar_, a);
    // Two dates that cannot be placed are not the same day, hence the test of dayOfA before the
    // comparison.
    return dayOfA && dayOfA == julianDay(*calendar_, b);
}

DateInterval Calendar::weekInterval(Date date) const {
    const auto day = civilDay(*calendar_, date);
    if (!day)
        return {date, date};
    // Steps back to the first weekday; adding 7 keeps the remainder from going negative. With
    // Monday (2) first, a Wednesday (4) goes back 2 days and a Sunday (1) goes back 6.
    const CivilDay first = shifted(*day, -((day->weekday - firstWeekday() + 7) % 7));
    // The end is the start of the eighth day, not 168 hours on, so a week with a clock change
    // keeps its true length.
    return {startOfCivilDay(*calendar_, first), startOfCivilDay(*calendar_, shifted(first, 7))};
}

DateInterval Calendar::dayInterval(Date date) const {
    const auto day = civilDay(*calendar_, date);
    if (!day)
        return {date, date};
    return {startOfCivilDay(*calendar_, *day), startOfCivilDay(*calendar_, shifted(*day, 1))};
}

// Each start is found from its civil day at once, not by stepping instants and finding their days.
std::vector<Date> Calendar::dayStarts(Date date, int count) const {
    std::vector<Date> starts;
    const auto day = civilDay(*calendar_, date);
    if (!day)
        return starts;
    // A negative count would turn into a huge size; it reserves nothing and yields an empty list.
    starts.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // From January 30, offset 2 asks for January 32, which ICU reads as February 1.
    for (int offset = 0; offset < count; ++offset)
        starts.push_back(startOfCivilDay(*calendar_, shifted(*day, offset)));
    return starts;
}

} // namespace platform
