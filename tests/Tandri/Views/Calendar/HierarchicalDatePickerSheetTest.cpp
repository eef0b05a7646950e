/*
 * Operates the date picker sheet in a headless driver, over a small host view that stands in for
 * the calendar tab. The host creates the selected date and the mode as view state and hands both
 * to the fixture, so a test can tap in the sheet and then read what was written. An open sheet
 * counts as a second layer, and a layer count of one means that it has closed. Several tests reach
 * the header's buttons, which have no text, through the paths of nearby nodes.
 */
#include "Tandri/Views/Calendar/HierarchicalDatePickerSheet.h"

#include "CalendarViewFixture.h"
#include "Platform/UI/Views.h"

using namespace platform::ui;
using namespace tandri;

namespace {

// The calendar tab's part: a selected date, a mode and the sheet over them.
struct PickerHost {
    State<platform::Date>* selected;
    State<CalendarMode>* mode;
    // Each build copies the state handles out through the pointers, so the fixture's handles are
    // usable once the driver has built the view. The sheet starts out presented, so no test has to
    // tap "Open".
    Node body(ViewContext& context) const {
        *selected = context.state("selected", *selectedStart);
        *mode = context.state("mode", CalendarMode::week);
        auto isPresented = context.state("isPresented", true);
        return button("Open", [isPresented] { isPresented.set(true); })
            .present(sheet(isPresented.binding(), [date = selected->binding(), mode = mode->binding()] {
                return view(HierarchicalDatePickerSheet{date, mode});
            }));
    }
    const platform::Date* selectedStart;
};

class HierarchicalDatePickerSheetTest : public CalendarViewFixture {
protected:
    std::unique_ptr<HeadlessDriver> open(AppLanguage language, std::string locale = "en_US") {
        return std::make_unique<HeadlessDriver>(
            actor,
            [this] {
                return view(PickerHost{&selected, &mode, &start});
            },
            environment(language, std::move(locale)));
    }
    // The cell button that shows the text; in the day grid, the one of the displayed month.
    std::string cellWithText(HeadlessDriver& driver, const std::string& title) {
        // Returns the id of the text, which the tests also use for tapping. A missing text throws
        // with its title instead of passing on an empty value.
        const auto id = driver.findText(title);
        if (!id)
            throw std::out_of_range(title);
        return *id;
    }
    const Node& buttonOf(HeadlessDriver& driver, const std::string& textId) {
        // A path lists child positions separated by dots, so cutting the last part leads to the
        // parent: "0.2.1" becomes "0.2".
        return driver.node(textId.substr(0, textId.rfind('.')));
    }

    // The time of 18:00 shows whether the date was written: a picked day arrives as midnight,
    // while an untouched selection keeps its hour.
    platform::Date start = at(2026, 3, 15, 18);
    State<platform::Date> selected;
    State<CalendarMode> mode;
};

TEST_F(HierarchicalDatePickerSheetTest, OpensOnTheSelectedMonthWithTheDayHighlighted) {
    auto driver = open(AppLanguage::english);
    ASSERT_EQ(driver->layerCount(), 2u);
    EXPECT_TRUE(driver->findText("Select Date"));
    EXPECT_TRUE(driver->findText("Cancel"));
    EXPECT_TRUE(driver->findText("March"));
    EXPECT_TRUE(driver->findText("2026"));
    const Node& fifteen = driver->node(cellWithText(*driver, "15"));
    EXPECT_EQ(fifteen.font->weight, FontWeight::bold);
    EXPECT_EQ(fifteen.foreground, Color::white());
    // The neighbouring day shows that bold is the highlight and not the font of the whole grid.
    EXPECT_EQ(driver->node(cellWithText(*driver, "14")).font->weight, FontWeight::regular);
}

TEST_F(HierarchicalDatePickerSheetTest, TitleAndCancelFollowTheAppLanguageAndNamesTheLocale) {
    auto driver = open(AppLanguage::chinese, "zh_Hans");
    EXPECT_TRUE(driver->findText("选择日期"));
    EXPECT_TRUE(driver->findText("取消"));
    EXPECT_TRUE(driver->findText("三月"));
    EXPECT_TRUE(driver->findText("周一"));
}

TEST_F(HierarchicalDatePickerSheetTest, PickingADaySwitchesToDayModeAndCloses) {
    auto driver = open(AppLanguage::english);
    driver->tap(cellWithText(*driver, "22"));
    EXPECT_EQ(selected.get(), at(2026, 3, 22));
    EXPECT_EQ(mode.get(), CalendarMode::day);
    EXPECT_EQ(driver->layerCount(), 1u);
}

TEST_F(HierarchicalDatePickerSheetTest, CancelLeavesDateAndModeAsTheyWere) {
    auto driver = open(AppLanguage::english);
    driver->tap(cellWithText(*driver, "Cancel"));
    EXPECT_EQ(driver->layerCount(), 1u);
    EXPECT_EQ(selected.get(), start);
    EXPECT_EQ(mode.get(), CalendarMode::week);
}

TEST_F(HierarchicalDatePickerSheetTest, LevelsLeadFromDaysToYearsAndBack) {
    auto driver = open(AppLanguage::english);
    driver->tap(cellWithText(*driver, "2026"));
    EXPECT_TRUE(driver->findText("2021 - 2032"));
    driver->tap(buttonOf(*driver, *driver->findText("2021 - 2032")).path); // the title is no button: nothing
    EXPECT_TRUE(driver->findText("2021 - 2032"));

    // In the list of years, the title is a direct child of the header row, so one cut gives the
    // row. Child 0 pages back and child 4 pages forward.
    const auto header = driver->node(*driver->findText("2021 - 2032"));
    const std::string headerRow = header.path.substr(0, header.path.rfind('.'));
    driver->tap(headerRow + ".0"); // the left chevron
    EXPECT_TRUE(driver->findText("2009 - 2020"));
    // The first tap returns from 2009 to the page of 2021, the second goes on to 2033.
    driver->tap(headerRow + ".4");
    driver->tap(headerRow + ".4");
    EXPECT_TRUE(driver->findText("2033 - 2044"));

    driver->tap(cellWithText(*driver, "2035"));
    EXPECT_TRUE(driver->findText("Aug")) << "the months of 2035";
    EXPECT_TRUE(driver->findText("2035"));
    driver->tap(cellWithText(*driver, "Aug"));
    EXPECT_TRUE(driver->findText("August"));
    EXPECT_TRUE(driver->findText("2035"));
    EXPECT_EQ(selected.get(), start) << "paging and picking months keeps the selection";
    EXPECT_EQ(driver->layerCount(), 2u);

    driver->tap(cellWithText(*driver, "August")); // the month title leads to the months
    EXPECT_TRUE(driver->findText("Dec"));
}

TEST_F(HierarchicalDatePickerSheetTest, PagingMonthsKeepsTheHighlightOnTheSelectedDate) {
    auto driver = open(AppLanguage::english);
    const Node& month = driver->node(*driver->findText("March"));
    // In the day grid, the month title lies one level deeper than in the list of years, so two
    // parts are cut from its path. Here child 3 pages back and child 4 forward.
    const std::string headerRow = month.path.substr(0, month.path.rfind('.', month.path.rfind('.') - 1));
    driver->tap(headerRow + ".4"); // chevron.right
    EXPECT_TRUE(driver->findText("April"));
    // The selection is 15 March, so the 15th of April must not be highlighted: the whole date
    // counts, not the day number.
    EXPECT_EQ(driver->node(cellWithText(*driver, "15")).font->weight, FontWeight::regular);
    // Two steps back lead from April through March to February. The step forward after them
    // returns to March, where the highlight must appear again.
    driver->tap(headerRow + ".3");
    driver->tap(headerRow + ".3");
    EXPECT_TRUE(driver->findText("February"));
    driver->tap(headerRow + ".4");
    EXPECT_EQ(driver->node(cellWithText(*driver, "15")).font->weight, FontWeight::bold);
}

} // namespace
