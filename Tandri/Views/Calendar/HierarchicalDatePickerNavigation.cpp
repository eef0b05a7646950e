/*
 * Maps a picked day, month or year to the picker's next state, without touching any view. Each
 * pick leads one grid finer, from years to months to days, and only a day pick carries a selected
 * date.
 */
#include "Tandri/Views/Calendar/HierarchicalDatePickerNavigation.h"

#include "Tandri/Views/Calendar/HierarchicalDateGrid.h"

namespace tandri {

HierarchicalDatePickerNavigation
HierarchicalDatePickerNavigation::daySelected(platform::Date day, const platform::Calendar& calendar) {
    return {HierarchicalDatePickerLevel::month, monthStart(day, calendar), calendar.startOfDay(day)};
}

HierarchicalDatePickerNavigation
HierarchicalDatePickerNavigation::monthSelected(platform::Date month, const platform::Calendar& calendar) {
    return {HierarchicalDatePickerLevel::month, monthStart(month, calendar), std::nullopt};
}

HierarchicalDatePickerNavigation
HierarchicalDatePickerNavigation::yearSelected(platform::Date year, const platform::Calendar& calendar) {
    platform::DateComponents components;
    components.year = calendar.components(year).year;
    components.month = 1;
    components.day = 1;
    const auto first = calendar.date(components);
    // If the calendar cannot form 1 January, the picked date itself stays visible, still inside
    // the right year.
    return {HierarchicalDatePickerLevel::months, first ? *first : year, std::nullopt};
}

} // namespace tandri
