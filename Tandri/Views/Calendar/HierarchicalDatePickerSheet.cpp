/*
 * Draws the date picker sheet and carries out its taps. The body gathers view state, bindings and
 * the dismiss action into one shared PickerActions, then builds the grid for the current level
 * from the visible month. Header buttons and chevrons change only the level or the visible month,
 * so browsing leaves the calendar tab's selection alone. Picking a year leads to its months,
 * picking a month leads to its days, and picking a day writes the selection and mode back to the
 * tab and closes the sheet.
 */
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Calendar/DateFormatterCache.h"
#include "Tandri/Views/Calendar/CalendarDateSelectionResult.h"
#include "Tandri/Views/Calendar/HierarchicalDateGrid.h"
#include "Tandri/Views/Calendar/HierarchicalDatePickerNavigation.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <cmath>
#include <memory>

namespace tandri {

using namespace platform::ui;
using Level = HierarchicalDatePickerLevel;

namespace {

// Every language other than Chinese gets the English title.
std::string selectDateTitle(AppLanguage language) {
    return language == AppLanguage::chinese ? "选择日期" : "Select Date";
}
std::string cancelTitle(AppLanguage language) {
    return language == AppLanguage::chinese ? "取消" : "Cancel";
}

std::string yearText(platform::Date date, const platform::Calendar& calendar) {
    return std::to_string(calendar.components(date).year);
}

// The sheet's actions over its view state and the calendar tab's bindings.
struct PickerActions {
    // The body fills these fields by position, so their order here must match the order of its
    // initializers.
    State<Level> level;
    State<platform::Date> visibleMonth;
    Binding<platform::Date> selectedDate;
    Binding<CalendarMode> mode;
    DismissAction dismiss;
    // Shared ownership keeps the calendar alive for button actions that run after the body has
    // returned.
    std::shared_ptr<const platform::Calendar> calendar;

    void setLevel(Level value) const { level.set(value); }
    // Moves relative to the visible date, by one month from the day grid or twelve years from the
    // year grid. A shift that the calendar cannot turn into a finite date is dropped, so the
    // current page stays.
    void shiftVisibleMonth(int count, platform::CalendarUnit unit) const {
        const platform::Date shifted = calendar->adding(unit, count, visibleMonth.get());
        if (std::isfinite(shifted.secondsSinceReferenceDate))
            visibleMonth.set(shifted);
    }
    // Writes the start of the picked day, whatever time the argument has, and switches the tab to
    // day mode. Both bindings are set before the sheet is dismissed. The visible month is not
    // updated, because the sheet closes.
    void selectDay(platform::Date day) const {
        const auto navigation = HierarchicalDatePickerNavigation::daySelected(day, *calendar);
        const CalendarDateSelectionResult result{*navigation.selectedDate, CalendarMode::day};
        selectedDate.set(result.selectedDate);
        mode.set(result.mode);
        dismiss();
    }
    // Changes only what the sheet shows; the tab's selected date waits for a day pick.
    void selectMonth(platform::Date month) const {
        visibleMonth.set(HierarchicalDatePickerNavigation::monthSelected(month, *calendar).visibleMonth);
        level.set(Level::month);
    }
    // Lands on January of the picked year with the month grid open, so the next tap chooses a
    // month.
    void selectYear(platform::Date year) const {
        const auto navigation = HierarchicalDatePickerNavigation::yearSelected(year, *calendar);
        visibleMonth.set(navigation.visibleMonth);
        level.set(navigation.level);
    }
};

Node headline(std::string title) {
    return text(std::move(title)).fontStyle(Font::of(TextStyle::headline));
}

Node chevron(const char* symbol, std::function<void()> action) {
    return button(symbolImage(symbol).frame(32, 32), std::move(action))
        .buttonStyled(ButtonStyleKind::bordered);
}

// The tile shared by the month and year grids. The frame and background belong to the button's
// label, inside the plain style, so the tile is part of the button's content rather than
// decoration around it.
Node gridCell(std::string title, std::function<void()> action, const std::string& id) {
    Frame frame;
    frame.maxWidth = infinity;
    frame.minHeight = 48;
    return button(text(std::move(title))
                      .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                      .frame(frame)
                      .background(Color::secondarySystemBackground())
                      .clip(Shape::roundedRectangle(8)),
                  std::move(action))
        .buttonStyled(ButtonStyleKind::plain)
        .identified(id);
}

// Makes count copies of one item, so all columns have the same limits and spacing.
std::vector<GridItem> flexibleColumns(int count, double spacing) {
    return std::vector<GridItem>(count, GridItem{10, infinity, spacing});
}

// Drops fractions of a second. Cells of one grid start on different days, so their ids still
// differ. The date must be finite, since converting NaN or infinity to an integer is undefined;
// the grid functions filter those out beforehand.
std::string dateId(platform::Date date) {
    return std::to_string(static_cast<long long>(date.secondsSinceReferenceDate));
}

// Lays out the header, the weekday row and the days. The month name opens the month grid and the
// year opens the year grid, while the chevrons step one month.
Node monthLevel(const std::shared_ptr<const PickerActions>& actions, const platform::Calendar& calendar,
                const std::string& locale) {
    const platform::Date visible = actions->visibleMonth.get();
    const auto& monthName = lookUpFormatDateFormatter("LLLL", locale, calendar);
    const auto& dayNumber = lookUpFormatDateFormatter("d", locale, calendar);

    Node header = hstack(
        nodes(button(headline(monthName.string(visible)), [actions] { actions->setLevel(Level::months); }),
              button(headline(yearText(visible, calendar)), [actions] { actions->setLevel(Level::years); }),
              spacer(),
              chevron("chevron.left",
                      [actions] { actions->shiftVisibleMonth(-1, platform::CalendarUnit::month); }),
              chevron("chevron.right",
                      [actions] { actions->shiftVisibleMonth(1, platform::CalendarUnit::month); })),
        VerticalAlignment::center, 8);

    std::vector<Node> cells;
    // The symbols go into the same seven-column grid as the days and must come first: 7 symbols
    // and 42 days make 49 cells in seven rows. Both start from the calendar's first weekday, which
    // keeps each symbol above its days.
    for (const auto& symbol : HierarchicalDatePickerSheet::weekdaySymbols(calendar, locale))
        cells.push_back(text(symbol)
                            .fontStyle(Font::of(TextStyle::caption, FontWeight::semibold))
                            .foregroundColor(Color::secondary())
                            .maxWidth());
    // The grid's days are each their day's start, so the selected one is the one at its day's start.
    const platform::Date selectedDay = calendar.startOfDay(actions->selectedDate.get());
    for (const auto& day : monthGridDays(visible, calendar)) {
        const bool isSelected = day.date == selectedDay;
        Frame frame;
        frame.maxWidth = infinity;
        frame.minHeight = 38;
        // Selection wins over month membership: a selected day that belongs to a neighbouring
        // month is still white on the accent fill, not secondary.
        const Color textColor = isSelected               ? Color::white()
                                : day.isInDisplayedMonth ? Color::primary()
                                                         : Color::secondary();
        Node label = text(dayNumber.string(day.date))
                         .fontStyle(Font::of(TextStyle::subheadline,
                                             isSelected ? FontWeight::bold : FontWeight::regular))
                         .foregroundColor(textColor)
                         .frame(frame);
        // Only the selected day has a fill to round: a clip on every other cell would cost the page a
        // clipped layer per day at each month step, and show nothing.
        if (isSelected)
            label = std::move(label).background(Color::accent()).clip(Shape::roundedRectangle(8));
        // The date is captured by value because day refers to a grid cell that is gone once the
        // loop ends, long before a tap.
        cells.push_back(button(std::move(label), [actions, date = day.date] { actions->selectDay(date); })
                            .buttonStyled(ButtonStyleKind::plain)
                            .identified(dateId(day.date)));
    }
    return vstack(nodes(std::move(header), lazyVGrid(flexibleColumns(7, 8), std::move(cells), 8)),
                  HorizontalAlignment::center, 14);
}

// Offers the months of the visible year. There are no chevrons here; another year is reached
// through the year button.
Node monthsLevel(const std::shared_ptr<const PickerActions>& actions, const platform::Calendar& calendar,
                 const std::string& locale) {
    const platform::Date visible = actions->visibleMonth.get();
    const auto& shortMonth = lookUpFormatDateFormatter("LLL", locale, calendar);
    std::vector<Node> cells;
    // The tap passes on the first day of the month, which selectMonth turns into the visible
    // month.
    for (const platform::Date month : monthsOfYear(visible, calendar))
        cells.push_back(gridCell(
            shortMonth.string(month), [actions, month] { actions->selectMonth(month); }, dateId(month)));
    return vstack(nodes(hstack(nodes(button(headline(yearText(visible, calendar)),
                                            [actions] { actions->setLevel(Level::years); }),
                                     spacer())),
                        lazyVGrid(flexibleColumns(3, 10), std::move(cells), 10)),
                  HorizontalAlignment::center, 14);
}

// Needs no locale, because years are written as plain numbers rather than through a formatter.
Node yearsLevel(const std::shared_ptr<const PickerActions>& actions, const platform::Calendar& calendar) {
    const platform::Date visible = actions->visibleMonth.get();
    // One page feeds both the title and the cells, so the range in the header matches the years
    // below it. The chevrons step by the page's length: from 2024 the page is 2019 to 2030, and
    // one step right makes it 2036 with 2031 to 2042, without gap or overlap.
    const auto page = yearPage(visible, calendar);
    std::vector<Node> cells;
    for (const platform::Date year : page)
        cells.push_back(gridCell(
            yearText(year, calendar), [actions, year] { actions->selectYear(year); }, dateId(year)));
    return vstack(
        nodes(hstack(nodes(
                  chevron("chevron.left",
                          [actions] { actions->shiftVisibleMonth(-12, platform::CalendarUnit::year); }),
                  spacer(), headline(HierarchicalDatePickerSheet::yearRangeTitle(page, visible, calendar)),
                  spacer(),
                  chevron("chevron.right",
                          [actions] { actions->shiftVisibleMonth(12, platform::CalendarUnit::year); }))),
              lazyVGrid(flexibleColumns(3, 10), std::move(cells), 10)),
        HorizontalAlignment::center, 14);
}

} // namespace

// Formats seven consecutive days from a known Sunday, then rotates the list to the calendar's
// first weekday.
std::vector<std::string> HierarchicalDatePickerSheet::weekdaySymbols(const platform::Calendar& calendar,
                                                                     const std::string& locale) {
    // The formatter is fixed to GMT because the sample instants below are counted in GMT; the
    // user's zone plays no part.
    const auto& formatter = lookUpFormatDateFormatter("ccc", locale, calendar, platform::TimeZone::gmt());
    // 2001-01-07 was a Sunday; noon keeps every zone on the same day.
    const platform::Date sunday{6 * 86400.0 + 12 * 3600.0};
    std::vector<std::string> sundayFirst;
    for (int i = 0; i < 7; ++i)
        sundayFirst.push_back(formatter.string(sunday.addingSeconds(i * 86400.0)));
    // Weekdays count from 1 for Sunday, so the value must lie in 1 to 7. With 2, first is 1: the
    // list starts at Monday and Sunday is moved to the end. With 1 nothing moves.
    const int first = calendar.firstWeekday() - 1;
    std::vector<std::string> rotated(sundayFirst.begin() + first, sundayFirst.end());
    rotated.insert(rotated.end(), sundayFirst.begin(), sundayFirst.begin() + first);
    return rotated;
}

std::string HierarchicalDatePickerSheet::yearRangeTitle(const std::vector<platform::Date>& page,
                                                        platform::Date visibleMonth,
                                                        const platform::Calendar& calendar) {
    if (page.empty())
        return yearText(visibleMonth, calendar);
    // For a page around 2024 this reads "2019 - 2030".
    return yearText(page.front(), calendar) + " - " + yearText(page.back(), calendar);
}

// The visible month is seeded with the month of the selected date, so the sheet has a starting
// page that shows the current selection.
Node HierarchicalDatePickerSheet::body(ViewContext& context) const {
    const auto calendar = viewCalendar(context);
    const AppLanguage language = viewLanguage(context);
    const std::string locale = context.environment(localeKey);
    // Shared by every cell's action, so that a cell copies a pointer, not the bindings.
    const auto actions = std::make_shared<const PickerActions>(
        PickerActions{context.state("level", Level::month),
                      context.state("visibleMonth", monthStart(selectedDate.get(), *calendar)), selectedDate,
                      mode, context.environment(dismissKey), calendar});

    Node content;
    // Reading the level here picks the one grid to build; the other two are not constructed.
    switch (actions->level.get()) {
    case Level::month:
        content = monthLevel(actions, *calendar, locale);
        break;
    case Level::months:
        content = monthsLevel(actions, *calendar, locale);
        break;
    case Level::years:
        content = yearsLevel(actions, *calendar);
        break;
    }
    // Cancel needs only the dismiss action, so its closure copies that alone. It writes neither
    // binding, which leaves the tab's date and mode as they were.
    const DismissAction dismiss = actions->dismiss;
    return navigationStack(vstack(nodes(std::move(content), spacer(0)), HorizontalAlignment::center, 18)
                               .padding(16)
                               .navigationTitled(selectDateTitle(language), TitleDisplayMode::inlineTitle)
                               .toolbarItem(ToolbarPlacement::topBarTrailing,
                                            button(cancelTitle(language), [dismiss] { dismiss(); })));
}

} // namespace tandri
