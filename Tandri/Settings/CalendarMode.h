#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

// The two views of the calendar tab. The raw values double as the English titles.
enum class CalendarMode { day, week };

template <> struct RawValueTable<CalendarMode> {
    static constexpr std::string_view typeName = "CalendarMode";
    static constexpr std::array<std::pair<CalendarMode, std::string_view>, 2> cases{{
        {CalendarMode::day, "Day"},
        {CalendarMode::week, "Week"},
    }};
};

} // namespace tandri
