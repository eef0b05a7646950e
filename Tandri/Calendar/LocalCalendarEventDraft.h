#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>

namespace tandri {

// An event about to be created in a system calendar.
struct LocalCalendarEventDraft {
    std::string title;
    platform::Date startDate;
    platform::Date endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> notes;

    bool operator==(const LocalCalendarEventDraft&) const = default;
};

} // namespace tandri
