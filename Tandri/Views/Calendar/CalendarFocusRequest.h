#pragma once

#include "Platform/Foundation/Date.h"

#include <string>

namespace tandri {

// The root view's request that the calendar tab show one joint event.
struct CalendarFocusRequest {
    std::string id;
    std::string invitationID; // also the joint event's id
    platform::Date startDate;

    bool operator==(const CalendarFocusRequest&) const = default;
};

} // namespace tandri
