#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"
#include "Tandri/Views/Calendar/WeekAgendaItem.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// One day of the week agenda.
struct WeekAgendaDay {
    platform::Date id;
    platform::Date date; // the start of the day
    std::vector<WeekAgendaItem> items;

    bool operator==(const WeekAgendaDay&) const = default;

    // The days of the week holding the date, each listing the live mirrors and
    // joint events that start on it (only the start decides), in agenda order.
    static std::vector<WeekAgendaDay> makeWeek(platform::Date date,
                                               const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                                               const std::vector<JointScheduleEvent>& jointEvents,
                                               const std::string& currentMemberID,
                                               const platform::Calendar& calendar);
};

// Whether an event (its dates in either order) belongs to the visible day or
// week: a timed one must overlap it, a zero-length one start in it.
bool eventIntersectsVisibleInterval(const platform::DateInterval& event,
                                    const platform::DateInterval& visible);

} // namespace tandri
