#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>

namespace tandri {

// A joint event on the calendar screens: one accepted invitation, identified by
// the invitation's id.
struct JointScheduleEvent {
    std::string id;
    std::string title;
    std::string calendarTitle; // the app's own calendar, "Kovalt"
    platform::Date startDate;
    platform::Date endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> notes;

    bool operator==(const JointScheduleEvent&) const = default;
};

} // namespace tandri
