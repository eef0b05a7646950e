#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>

namespace tandri {

// The fields a person gives an event, the same whether typed into the
// invite form or about to become an event of a calendar.
struct EventDetails {
    std::string title;
    platform::Date startDate;
    platform::Date endDate;
    bool isAllDay = false;
    std::optional<std::string> location;
    std::optional<std::string> notes;

    bool operator==(const EventDetails&) const = default;
};

} // namespace tandri
