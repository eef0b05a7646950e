/*
 * Renders the week strip without a screen and checks the selection, labels and drawing of its day
 * cells. The strip reads the chosen date through a binding whose setter stores the date in the
 * fixture and counts the write. The tap helper then renders again, so that the cells show the new
 * date. The drawing checks reach into a cell by child position, so they depend on the layout of
 * the node tree as well as on its colours.
 */
#include "Tandri/Views/Calendar/WeekStrip.h"

#include "CalendarViewFixture.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"

using namespace platform::ui;
using tandri::AppLanguage;
using tandri::WeekStrip;
using tandri::WeekStripDay;

namespace {

class WeekStripTest : public CalendarViewFixture {
protected:
    std::unique_ptr<HeadlessDriver> show(AppLanguage language) {
        setToday(at(2026, 3, 10, 8));
        // The closure captures only the fixture, so each render builds the strip from the current
        // selected date instead of the one at creation.
        return std::make_unique<HeadlessDriver>(
            actor,
            [this] {
                // The same hour goes into all three lists, which gives Wednesday three marks and
                // the other days none.
                const platform::DateInterval wednesday{at(2026, 3, 11, 9), at(2026, 3, 11, 10)};
                return view(WeekStrip{
                    WeekStripDay::makeWeek(selected, {wednesday}, {wednesday}, {wednesday}, *calendar),
                    Binding<platform::Date>([this] { return selected; },
                                            [this](platform::Date date) {
                                                // A write counts even when the date stays the same,
                                                // which lets a test tell a repeated tap from an
                                                // ignored one.
                                                selected = date;
                                                ++writes;
                                            })});
            },
            environment(language));
    }
    // The cell of the day, found by its spoken label.
    const Node& cell(HeadlessDriver& driver, const std::string& label) {
        // The result refers into the driver's tree, so the tests look a cell up again after a tap
        // instead of keeping the reference. An unknown label throws, which fails the test at once.
        for (const auto& child : driver.topLayer().tree.children)
            if (child.accessibility.label == label)
                return child;
        throw std::out_of_range(label);
    }

    // The tab owns the date; it redraws the strip after a write.
    void tap(HeadlessDriver& driver, const std::string& label) {
        driver.tap(cell(driver, label).path);
        // Without this render the cells would still show the selection from before the tap.
        driver.runtime().render();
    }

    // Mid-afternoon rather than midnight, so the tests show that a cell is selected by day and
    // that a tap writes the start of the day.
    platform::Date selected = at(2026, 3, 12, 15);
    int writes = 0;
};

TEST_F(WeekStripTest, TappingADaySelectsTheStartOfThatDay) {
    auto driver = show(AppLanguage::english);
    EXPECT_TRUE(cell(*driver, "Thursday, Mar 12").accessibility.isSelected);
    tap(*driver, "Monday, Mar 9");
    EXPECT_EQ(selected, at(2026, 3, 9));
    EXPECT_TRUE(cell(*driver, "Monday, Mar 9").accessibility.isSelected);
    EXPECT_FALSE(cell(*driver, "Thursday, Mar 12").accessibility.isSelected);

    tap(*driver, "Monday, Mar 9");
    EXPECT_EQ(selected, at(2026, 3, 9)) << "tapping the selected day sets the same date again";
    EXPECT_EQ(writes, 2);
}

TEST_F(WeekStripTest, WeekdayLettersAndLabelsFollowTheAppLanguage) {
    auto english = show(AppLanguage::english);
    // Cells follow the order of the week, so index 0 is Monday the 9th and index 6 is Sunday the
    // 15th.
    EXPECT_EQ(english->readText(english->topLayer().tree.children[0].path), "M 9");
    EXPECT_EQ(english->readText(english->topLayer().tree.children[6].path), "S 15");

    auto chinese = show(AppLanguage::chinese);
    const Node& monday = chinese->topLayer().tree.children[0];
    EXPECT_EQ(chinese->readText(monday.path), "一 9");
    EXPECT_EQ(monday.accessibility.label, "3月9日星期一");
}

TEST_F(WeekStripTest, SelectedTodayAndOtherDaysDrawDifferently) {
    auto driver = show(AppLanguage::english);
    // A cell's first child is its label. Inside that, index 1 is the day number and index 2 holds
    // the marks.
    const auto label = [](const Node& cell) -> const Node& { return cell.children.at(0); };
    const auto number = [&](const Node& cell) -> const Node& { return label(cell).children.at(1); };
    // Gives the first shape of the first layer modifier on the label, or nothing if the label has
    // no layer, so a cell without a background differs from one whose shape merely has no fill.
    const auto backgroundFill = [&](const Node& cell) -> std::optional<Shape> {
        for (const auto& modifier : label(cell).modifiers)
            if (const auto* layer = std::get_if<LayerModifier>(&modifier))
                return layer->layer.at(0).shape;
        return std::nullopt;
    };

    // Today is the 10th and the selection is the 12th, so the two styles can be checked apart.
    // Today gets an outline without a fill, the selected day gets a fill, and another day has no
    // background at all.
    const Node& today = cell(*driver, "Tuesday, Mar 10");
    EXPECT_EQ(number(today).font->weight, FontWeight::bold);
    ASSERT_TRUE(backgroundFill(today));
    EXPECT_FALSE(backgroundFill(today)->fill);
    EXPECT_EQ(backgroundFill(today)->stroke->color, tandri::TandriPalette::hairline());

    const Node& selectedCell = cell(*driver, "Thursday, Mar 12");
    EXPECT_EQ(number(selectedCell).font->weight, FontWeight::bold);
    EXPECT_EQ(number(selectedCell).foreground, tandri::TandriPalette::onInk());
    EXPECT_EQ(backgroundFill(selectedCell)->fill, tandri::TandriPalette::ink());

    const Node& other = cell(*driver, "Friday, Mar 13");
    EXPECT_EQ(number(other).font->weight, FontWeight::semibold);
    EXPECT_FALSE(backgroundFill(other));
}

TEST_F(WeekStripTest, MarksShowJointFirstThenMineThenThePartnersAndOnInkWhenSelected) {
    auto driver = show(AppLanguage::english);
    // Returns the marks by value, so the list does not depend on the tree that the later tap
    // redraws.
    const auto marks = [](const Node& cell) { return cell.children.at(0).children.at(2).children; };
    auto wednesday = marks(cell(*driver, "Wednesday, Mar 11"));
    ASSERT_EQ(wednesday.size(), 3u);
    EXPECT_EQ(wednesday[0].shape.kind, ShapeKind::capsule);
    EXPECT_EQ(wednesday[0].shape.fill, tandri::TandriPalette::joint());
    EXPECT_EQ(wednesday[1].shape.fill, tandri::accentColor(tandri::TandriIdentity::me));
    EXPECT_EQ(wednesday[2].shape.fill, tandri::accentColor(tandri::TandriIdentity::partner));
    EXPECT_TRUE(marks(cell(*driver, "Friday, Mar 13")).empty());

    tap(*driver, "Wednesday, Mar 11");
    wednesday = marks(cell(*driver, "Wednesday, Mar 11"));
    // On the selected day the joint mark changes to the colour used on ink, while the member's own
    // mark keeps its accent.
    EXPECT_EQ(wednesday[0].shape.fill, tandri::TandriPalette::onInk());
    EXPECT_EQ(wednesday[1].shape.fill, tandri::accentColor(tandri::TandriIdentity::me));
}

} // namespace
