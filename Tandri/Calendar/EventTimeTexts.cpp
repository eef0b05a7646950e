/*
 * Turns an event's start and end into display text in two styles. The detail style names days and
 * takes its formatters from templates and a calendar; the short style gives times alone, through
 * one helper shared by mirrors and joint events. The language flag picks only the all-day word,
 * while the locale shapes the dates and times.
 */
#include "Tandri/Calendar/EventTimeTexts.h"

#include "Tandri/Calendar/DateFormatterCache.h"

namespace tandri {
namespace {

constexpr const char* dayTemplate = "MMMdEEE";
// The j lets the locale choose between a 12-hour and a 24-hour clock.
constexpr const char* timeTemplate = "jmm";
constexpr const char* partSeparator = " \u00B7 ";
constexpr const char* detailRangeDash = " \u2013 ";
constexpr const char* shortRangeDash = " - ";

std::string allDayWord(bool chinese) {
    return chinese ? "\u5168\u5929" : "All day";
}

std::string shortTimeRange(platform::Date start, platform::Date end, bool isAllDay, bool chinese,
                           const std::string& localeIdentifier, const platform::TimeZone& timeZone) {
    if (isAllDay)
        return allDayWord(chinese);
    // No day is shown, so an event running past midnight reads simply as 23:00 - 01:00.
    const platform::DateFormatter& time = lookUpShortTimeDateFormatter(localeIdentifier, timeZone);
    return time.string(start) + shortRangeDash + time.string(end);
}

} // namespace

std::string formatEventDateRange(platform::Date start, platform::Date end, bool isAllDay, bool chinese,
                                 const std::string& localeIdentifier, const platform::Calendar& calendar) {
    const platform::DateFormatter& day = lookUpTemplateDateFormatter(dayTemplate, localeIdentifier, calendar);
    if (isAllDay) {
        // An all-day end is the start of the day after the last one.
        platform::Date last = end.addingSeconds(-1);
        // With an end equal to the start, stepping back a second lands on the previous day, so the
        // start is used. An end of 5 May 00:00 gives 4 May as the last day.
        if (last < start)
            last = start;
        if (calendar.isSameDay(start, last))
            return day.string(start) + partSeparator + allDayWord(chinese);
        return day.string(start) + detailRangeDash + day.string(last) + partSeparator + allDayWord(chinese);
    }
    const platform::DateFormatter& time =
        lookUpTemplateDateFormatter(timeTemplate, localeIdentifier, calendar);
    // Unlike an all-day end, a timed end is compared as it stands: 22:00 to 00:00 counts as two
    // days and takes the longer form.
    if (calendar.isSameDay(start, end))
        return day.string(start) + partSeparator + time.string(start) + detailRangeDash + time.string(end);
    return day.string(start) + " " + time.string(start) + detailRangeDash + day.string(end) + " " +
           time.string(end);
}

std::string formatMirrorTimeRange(const EventMirror& mirror, bool chinese,
                                  const std::string& deviceLocaleIdentifier,
                                  const platform::TimeZone& deviceTimeZone) {
    return shortTimeRange(mirror.startDate, mirror.endDate, mirror.isAllDay, chinese, deviceLocaleIdentifier,
                          deviceTimeZone);
}

std::string formatJointEventTimeRange(const JointScheduleEvent& event, bool chinese,
                                      const std::string& deviceLocaleIdentifier,
                                      const platform::TimeZone& deviceTimeZone) {
    return shortTimeRange(event.startDate, event.endDate, event.isAllDay, chinese, deviceLocaleIdentifier,
                          deviceTimeZone);
}

} // namespace tandri
