/*
 * Holds the result of a pick as a plain comparable value: the grid to show, the month it shows and
 * the day chosen, if any. The sheet copies the parts it needs into its own state.
 */
#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerLevel.h"

#include <optional>

namespace tandri {

// The state that a pick in the date picker leads to.
struct HierarchicalDatePickerNavigation {
    HierarchicalDatePickerLevel level = HierarchicalDatePickerLevel::month;
    platform::Date visibleMonth;
    // Empty after a month or year pick; daySelected always fills it, and the sheet's selectDay
    // dereferences it relying on that.
    std::optional<platform::Date> selectedDate;

    bool operator==(const HierarchicalDatePickerNavigation&) const = default;

    static HierarchicalDatePickerNavigation daySelected(platform::Date day,
                                                        const platform::Calendar& calendar);
    static HierarchicalDatePickerNavigation monthSelected(platform::Date month,
                                                          const platform::Calendar& calendar);
    static HierarchicalDatePickerNavigation yearSelected(platform::Date year,
                                                         const platform::Calendar& calendar);
};

} // namespace tandri
