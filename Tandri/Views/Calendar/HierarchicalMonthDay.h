#pragma once

#include "Platform/Foundation/Date.h"

namespace tandri {

// One cell of the date picker's day grid.
struct HierarchicalMonthDay {
    platform::Date date; // the start of the cell's day
    bool isInDisplayedMonth = false;

    bool operator==(const HierarchicalMonthDay&) const = default;
};

} // namespace tandri
