#pragma once

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

// Which grid the date picker shows: the days of a month, the months of a
// year, or a page of twelve years.
enum class HierarchicalDatePickerLevel { month, months, years };

template <> struct RawValueTable<HierarchicalDatePickerLevel> {
    static constexpr std::array<std::pair<HierarchicalDatePickerLevel, std::string_view>, 3> cases{{
        {HierarchicalDatePickerLevel::month, "month"},
        {HierarchicalDatePickerLevel::months, "months"},
        {HierarchicalDatePickerLevel::years, "years"},
    }};
};

} // namespace tandri
