/*
 * Checks the shared style elements by the modifiers they leave on the drawn nodes. Button styles
 * are first called directly with a hand-made configuration and then through a real disabled
 * button, which shows that the runtime passes the state on. The readable width is tested by
 * reporting container sizes to the driver, the page header by the order and look of its two texts.
 */
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriPageHeader.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/TandriReadableWidthModifier.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// A later modifier replaces an earlier one here; opacities are not multiplied. A node without any
// counts as fully opaque.
double lastOpacity(const Node& node) {
    double opacity = 1;
    for (const auto& modifier : node.modifiers)
        if (const auto* value = std::get_if<OpacityModifier>(&modifier))
            opacity = value->value;
    return opacity;
}

// Empty if the node has no padding modifier at all, which differs from a padding of 0. The callers
// dereference the result and so rely on the modifier being there.
std::optional<EdgeInsets> lastPadding(const Node& node) {
    std::optional<EdgeInsets> insets;
    for (const auto& modifier : node.modifiers)
        if (const auto* value = std::get_if<PaddingModifier>(&modifier))
            insets = value->insets;
    return insets;
}

TEST(TandriStyleElementsTest, ButtonStylesDimWhenDisabledAndWhilePressed) {
    struct Case {
        bool isEnabled;
        bool isPressed;
        double primary;
        double secondary;
    };
    // Disabled takes precedence over pressed: the last row stays at 0.4 for both styles instead of
    // dimming further. While pressed, the secondary style fades more than the primary one.
    const Case cases[] = {
        {true, false, 1, 1}, {true, true, 0.8, 0.7}, {false, false, 0.4, 0.4}, {false, true, 0.4, 0.4}};
    for (const auto& c : cases) {
        const ButtonStyleConfiguration configuration{text("Go"), ButtonRole::none, c.isPressed, c.isEnabled};
        EXPECT_EQ(lastOpacity(tandri::TandriPrimaryButtonStyle{}(configuration)), c.primary);
        EXPECT_EQ(lastOpacity(tandri::TandriSecondaryButtonStyle{}(configuration)), c.secondary);
    }
}

TEST(TandriStyleElementsTest, ADisabledButtonReceivesTheDisabledLookFromTheRuntime) {
    platform::MainActor actor;
    actor.setManualMode(true);
    HeadlessDriver driver(actor, [] {
        return button("Save", [] {})
            .buttonStyled(tandri::TandriPrimaryButtonStyle{})
            .disabledIf(true)
            .accessibilityIdentifier("save");
    });
    const Node& save = driver.nodeWith("save");
    ASSERT_EQ(save.children.size(), 1u);
    // The styled label is the button's single child, so the look is read there and not on the
    // button node itself.
    EXPECT_EQ(lastOpacity(save.children[0]), 0.4);
    EXPECT_EQ(save.children[0].foreground, tandri::TandriPalette::onInk());
}

TEST(TandriStyleElementsTest, ReadableWidthInsetsFollowTheMeasuredContainer) {
    platform::MainActor actor;
    actor.setManualMode(true);
    HeadlessDriver driver(
        actor, [] { return tandri::tandriReadableWidth(text("page").accessibilityIdentifier("page")); });
    const std::string page = *driver.find("page");
    EXPECT_EQ(lastPadding(driver.node(page))->leading, 0) << "no padding before the first report";
    // The inset is half of what exceeds 640: 1000 gives (1000 - 640) / 2 = 180 and 700 gives 30.
    // At 640 or less it is 0, and the 640 row after 1000 shows that an earlier inset is taken
    // back.
    const struct {
        double width;
        double inset;
    } cases[] = {{600, 0}, {1000, 180}, {640, 0}, {700, 30}};
    for (const auto& c : cases) {
        // The node is looked up again for every width, since each report can lead to a redraw.
        driver.reportSize(*driver.find("page"), {c.width, 800});
        const auto insets = lastPadding(driver.nodeWith("page"));
        EXPECT_EQ(insets->leading, c.inset) << c.width;
        EXPECT_EQ(insets->trailing, c.inset) << c.width;
    }
}

TEST(TandriStyleElementsTest, PageHeaderPutsTheSubtitleAboveTheSerifTitle) {
    platform::MainActor actor;
    actor.setManualMode(true);
    HeadlessDriver driver(actor, [] { return view(tandri::TandriPageHeader{"Us", "Day 3 paired"}); });
    const Node& header = driver.node(driver.topLayer().tree.path);
    // Child order is reading order: the subtitle comes first, but the title is the one marked as
    // header.
    ASSERT_EQ(header.children.size(), 2u);
    EXPECT_EQ(header.children[0].text, "Day 3 paired");
    EXPECT_EQ(header.children[1].text, "Us");
    EXPECT_TRUE(header.children[1].accessibility.isHeader);
    EXPECT_EQ(header.children[1].font->design, FontDesign::serif);
    EXPECT_EQ(header.children[1].minimumScaleFactor, 0.7);
}

} // namespace
