#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <unicode/uversion.h>
#include <vector>

// ICU's namespace is versioned (icu_72); "icu" is an alias of it.
U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace platform {

struct DateComponents {
    int year = 0;
    int month = 0; // 1...12
    int day = 0;   // 1...31
    int hour = 0;  // 0...23
    int minute = 0;
    int second = 0;
    int weekday = 0; // 1 = Sunday ... 7 = Saturday

    bool operator==(const DateComponents&) const = default;
};

enum class CalendarUnit { second, minute, hour, day, weekOfYear, month, year };

// Half-open [start, end).
struct DateInterval {
    Date start;
    Date end;

    double duration() const { return end.timeIntervalSince(start); }
    bool contains(Date date) const { return date >= start && date < end; }
    bool operator==(const DateInterval&) const = default;
};

// Always Gregorian, whatever the locale: a locale never switches the calendar
// system. Copies are independent. Not thread-safe; one per thread.
// Dates ICU cannot place (NaN) come back unchanged, with zero components,
// zero day counts, never the same day, and empty intervals.
class Calendar {
public:
    // firstWeekday: 1 = Sunday ... 7 = Saturday; out-of-range week rules are clamped to 1...7.
    Calendar(TimeZone timeZone, int firstWeekday = 1, int minimumDaysInFirstWeek = 1);
    // First weekday and minimum days of the locale's week ("en_US", "zh_Hans", "de_DE").
    static Calendar forLocale(TimeZone timeZone, const std::string& localeIdentifier);

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    ~Calendar();

    // The calendar system's name, "gregorian" always.
    static const std::string& identifier();
    const TimeZone& timeZone() const { return timeZone_; }
    int firstWeekday() const;
    int minimumDaysInFirstWeek() const;

    // The first instant of the date's day, also when a DST change skips midnight.
    Date startOfDay(Date date) const;
    Date addingDays(int days, Date date) const;
    Date adding(CalendarUnit unit, int amount, Date date) const;
    DateComponents components(Date date) const;
    // Absent when the components name no instant (for example month 13).
    std::optional<Date> date(const DateComponents& components) const;
    // Whole days between the starts of the two dates' days (negative when to < from).
    int daysBetween(Date from, Date to) const;
    bool isSameDay(Date a, Date b) const;
    // The week holding the date, starting on the first weekday at start of day.
    DateInterval weekInterval(Date date) const;
    // The day holding the date.
    DateInterval dayInterval(Date date) const;
    // The starts of as many days in a row, from the day holding the date; none when it cannot be placed.
    std::vector<Date> dayStarts(Date date, int count) const;

    // For formatters that take over this calendar's week rules.
    const icu::Calendar& icuCalendar() const { return *calendar_; }

private:
    TimeZone timeZone_;
    std::unique_ptr<icu::Calendar> calendar_;
};

} // namespace platform
