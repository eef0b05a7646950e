/*
 * Checks the date arithmetic behind the date picker without drawing it: the cells of a month, the
 * months of a year, the pages of years, the state after a pick and the order of the weekday names.
 * Dates are compared as exact instants, so a result that keeps a time of day or drifts by an hour
 * fails.
 */
#include "Tandri/Views/Calendar/HierarchicalDateGrid.h"

#include "CalendarViewFixture.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerNavigation.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"

using namespace tandri;

namespace {

class HierarchicalDateGridTest : public CalendarViewFixture {};

TEST_F(HierarchicalDateGridTest, MonthGridHasSixWeeksFromTheFirstWeekday) {
    struct Case {
        int firstWeekday;
        int year, month;
        int firstCellMonth, firstCellDay;
        int leadingDays; // days of the previous month before the 1st
        int daysInMonth;
    };
    // The first weekday is 1 for Sunday and 2 for Monday. March 2026 begins on a Sunday, so a grid
    // starting on Monday needs six days before it and opens on 23 February; a grid starting on
    // Sunday needs none.
    const Case cases[] = {
        {2, 2026, 3, 2, 23, 6, 31},                             // March 2026 begins on a Sunday
        {1, 2026, 3, 3, 1, 0, 31},   {2, 2026, 6, 6, 1, 0, 30}, // June 2026 begins on a Monday
        {1, 2026, 6, 5, 31, 1, 30},  {2, 2024, 2, 1, 29, 3, 29},
        {2, 2026, 10, 9, 28, 3, 31}, // Berlin's clocks go back on 25 October 2026
    };
    for (const auto& c : cases) {
        calendar = std::make_shared<const platform::Calendar>(berlin(c.firstWeekday));
        // Asks with the afternoon of the 17th, so the function has to find the start of the month
        // itself.
        const auto cells = monthGridDays(at(c.year, c.month, 17, 15), *calendar);
        ASSERT_EQ(cells.size(), 42u);
        EXPECT_EQ(cells.front().date, at(c.year, c.firstCellMonth, c.firstCellDay));
        EXPECT_EQ(calendar->components(cells.front().date).weekday, c.firstWeekday);
        int leading = 0;
        while (!cells[leading].isInDisplayedMonth)
            ++leading;
        EXPECT_EQ(leading, c.leadingDays) << c.year << "-" << c.month;
        // The displayed month must be one unbroken run, with cells of other months before and
        // after it.
        for (std::size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i].isInDisplayedMonth,
                      i >= std::size_t(leading) && i < std::size_t(leading + c.daysInMonth))
                << c.year << "-" << c.month << " cell " << i;
        // Adding 24 hours to midnight on 25 October 2026 gives 23:00 of the same day, so cells
        // built that way would fail here.
        for (const auto& cell : cells)
            EXPECT_EQ(cell.date, calendar->startOfDay(cell.date));
    }
}

TEST_F(HierarchicalDateGridTest, MonthsAndYearPagesStartOnFirstDays) {
    EXPECT_EQ(monthStart(at(2026, 3, 15, 18), *calendar), at(2026, 3, 1));
    const auto months = monthsOfYear(at(2026, 7, 4), *calendar);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), at(2026, 1, 1));
    EXPECT_EQ(months.back(), at(2026, 12, 1));

    // A page holds twelve years; for 2026 they run from 2021 to 2032. Without a page, the title
    // falls back to the year of the displayed date.
    const auto page = yearPage(at(2026, 3, 15), *calendar);
    ASSERT_EQ(page.size(), 12u);
    EXPECT_EQ(page.front(), at(2021, 1, 1));
    EXPECT_EQ(page.back(), at(2032, 1, 1));
    EXPECT_EQ(HierarchicalDatePickerSheet::yearRangeTitle(page, at(2026, 3, 1), *calendar), "2021 - 2032");
    EXPECT_EQ(HierarchicalDatePickerSheet::yearRangeTitle({}, at(2026, 3, 1), *calendar), "2026");
}

TEST_F(HierarchicalDateGridTest, NavigationValuesOfEachPick) {
    using Navigation = HierarchicalDatePickerNavigation;
    // Picking a day drops its time and sets a selection. Picking a month or a year leaves the
    // selection empty, and a year leads on to its months instead of the day grid.
    const struct {
        const char* name;
        Navigation actual;
        Navigation expected;
    } cases[] = {
        {"day",
         Navigation::daySelected(at(2026, 3, 15, 18), *calendar),
         {HierarchicalDatePickerLevel::month, at(2026, 3, 1), at(2026, 3, 15)}},
        {"month",
         Navigation::monthSelected(at(2026, 8, 1), *calendar),
         {HierarchicalDatePickerLevel::month, at(2026, 8, 1), std::nullopt}},
        {"year",
         Navigation::yearSelected(at(2031, 1, 1), *calendar),
         {HierarchicalDatePickerLevel::months, at(2031, 1, 1), std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(HierarchicalDateGridTest, WeekdaySymbolsStartAtTheFirstWeekday) {
    EXPECT_EQ(HierarchicalDatePickerSheet::weekdaySymbols(berlin(2), "en_US"),
              (std::vector<std::string>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    EXPECT_EQ(HierarchicalDatePickerSheet::weekdaySymbols(berlin(1), "zh_Hans"),
              (std::vector<std::string>{"周日", "周一", "周二", "周三", "周四", "周五", "周六"}));
}

} // namespace
