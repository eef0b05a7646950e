/*
 * Builds the week agenda by giving each day the mirrors and joint events that start in it, both
 * converted to one item type and sorted together. A separate test decides whether an event belongs
 * to a visible interval, and there overlap counts as well as the start.
 */
#include "Tandri/Views/Calendar/WeekAgendaDay.h"

#include "Tandri/Views/Calendar/CalendarDayBounds.h"

#include <algorithm>

namespace tandri {
namespace {

// Any owner other than the current member counts as the partner. The last field links the item
// back to its mirror; joint items leave it empty.
WeekAgendaItem mirrorItem(const EventMirror& mirror, const std::string& currentMemberID) {
    return WeekAgendaItem{mirror.id,
                          mirror.title,
                          mirror.startDate,
                          mirror.endDate,
                          mirror.isAllDay,
                          mirror.location,
                          mirror.notes,
                          mirror.sourceCalendarTitle,
                          mirror.calendarColorHex,
                          mirror.ownerMemberID == currentMemberID ? WeekAgendaItemKind::currentMember
                                                                  : WeekAgendaItemKind::partner,
                          mirror.id};
}

WeekAgendaItem jointItem(const JointScheduleEvent& event) {
    return WeekAgendaItem{
        event.id,       event.title, event.startDate,     event.endDate, event.isAllDay,
        event.location, event.notes, event.calendarTitle, "#FF2D55",     WeekAgendaItemKind::joint,
        std::nullopt};
}

} // namespace

std::vector<WeekAgendaDay> WeekAgendaDay::makeWeek(platform::Date date,
                                                   const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                                                   const std::vector<JointScheduleEvent>& jointEvents,
                                                   const std::string& currentMemberID,
                                                   const platform::Calendar& calendar) {
    const platform::DateInterval week = weekIntervalOr(date, calendar.startOfDay(date), calendar);
    const platform::Date weekStart = calendar.startOfDay(week.start);
    std::vector<WeekAgendaDay> days;
    for (int offset = 0; offset < 7; ++offset) {
        // Each day is counted from the week's start, not from the day before, so one that cannot
        // be formed is skipped without shifting the rest. The result may then have fewer than
        // seven days.
        const platform::Date shifted = calendar.addingDays(offset, weekStart);
        if (!isFormedDate(shifted))
            continue;
        const platform::Date dayStart = calendar.startOfDay(shifted);
        const platform::DateInterval day{dayStart, dayEndAfter(dayStart, calendar)};
        WeekAgendaDay agendaDay{dayStart, dayStart, {}};
        // Null and deleted mirrors are passed over. An event from Monday 23:00 to Tuesday 01:00 is
        // listed on Monday only.
        for (const auto& mirror : mirrors)
            if (mirror && !mirror->deletedAt && day.contains(mirror->startDate))
                agendaDay.items.push_back(mirrorItem(*mirror, currentMemberID));
        for (const auto& event : jointEvents)
            if (day.contains(event.startDate))
                agendaDay.items.push_back(jointItem(event));
        // Stability matters for ties: mirrors stay ahead of joint events, each group in input
        // order.
        std::stable_sort(agendaDay.items.begin(), agendaDay.items.end(), WeekAgendaItem::sortsBefore);
        days.push_back(std::move(agendaDay));
    }
    return days;
}

bool eventIntersectsVisibleInterval(const platform::DateInterval& event,
                                    const platform::DateInterval& visible) {
    const platform::Date start = std::min(event.start, event.end);
    const platform::Date end = std::max(event.start, event.end);
    // Touching ends do not overlap: an event from 9:00 to 10:00 is outside an interval that starts
    // at 10:00.
    if (end > start)
        return start < visible.end && end > visible.start;
    // A zero-length event exactly at the visible start would fail the overlap test, as its end is
    // not after that start. Here it counts, while one at the visible end does not.
    return start >= visible.start && start < visible.end;
}

} // namespace tandri
