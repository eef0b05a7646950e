/*
 * Checks the member avatar by drawing it in a HeadlessDriver and reading the resulting node tree.
 * show() hands the test's settings store to the views through the environment, and small helpers
 * then pick out ring, fill and letters by their position in the tree. They therefore depend on the
 * order in which the avatar stacks its parts. Ring sizes and fallback texts are tested directly,
 * without drawing.
 */
#include "Tandri/Views/Style/MemberAvatarView.h"

#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/AvatarBackgroundColors.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "ViewSettingsFixture.h"
#include "tests/Platform/UI/OnePixelPng.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace tandri;

namespace {

class MemberAvatarViewTest : public ::testing::Test {
protected:
    // In manual mode queued work waits for the test, which runs it with runUntilIdle().
    MemberAvatarViewTest() { actor.setManualMode(true); }

    // The driver keeps root and calls it again to redraw, so whatever root captures by reference
    // must outlive the driver.
    std::unique_ptr<HeadlessDriver> show(std::function<Node()> root) {
        EnvironmentValues environment;
        environment.set(settingsKey, settings);
        return std::make_unique<HeadlessDriver>(actor, std::move(root), environment);
    }
    // The avatar's parts: the clipped content and the ring.
    static const Node& content(const Node& avatar) { return avatar.children.at(1); }
    // Expects the ring to be the avatar's first modifier; std::get and at() throw if another
    // modifier is put before it.
    static const Shape& ringShape(const Node& avatar) {
        return std::get<LayerModifier>(avatar.modifiers.at(0)).layer.at(0).shape;
    }
    // Valid only while letters are shown: a decoded picture makes the content an image node
    // instead of a stack of fill and text.
    static const Node& letters(const Node& avatar) { return content(avatar).children.at(1); }
    static const Shape& fill(const Node& avatar) { return content(avatar).children.at(0).shape; }

    platform::MainActor actor;
    std::shared_ptr<SettingsStore> settings = makeViewSettings(AppLanguage::english);
};

TEST_F(MemberAvatarViewTest, RingWidthAndInsetFollowTheSize) {
    const struct {
        double size;
        // The sizes sit on both sides of the two bounds. From 80 up the ring is {4, 7}, from 40 to
        // just under 80 it is {2.5, 2.5}, and below 40 it is {2, 2}.
        MemberAvatarView::Ring ring;
    } cases[] = {{80, {4, 7}},       {120, {4, 7}},  {40, {2.5, 2.5}},
                 {79.5, {2.5, 2.5}}, {39.5, {2, 2}}, {24, {2, 2}}};
    for (const auto& c : cases)
        EXPECT_EQ(MemberAvatarView::ring(c.size), c.ring) << c.size;
}

TEST_F(MemberAvatarViewTest, ContentIsThePictureTheLettersOrTheFallback) {
    struct Case {
        const char* name;
        std::optional<MemberAvatar> avatar;
        std::string shownText;
        // Share of the avatar's size, which is 50 in this test: 0.38 gives 19 points, 0.30 gives
        // 15 and 0.42 gives 21.
        double fontScale;
        Color fill;
        Color ink;
    };
    // Three letters get a smaller font than one or two, and the fallback gets the largest. Without
    // a background the identity's soft fill and text colour apply. Data that is no picture is
    // treated like no avatar at all, so the fallback "F" appears.
    const Case cases[] = {
        {"two letters without background", MemberAvatar{"AB", std::nullopt, std::nullopt}, "AB", 0.38,
         softFillColor(TandriIdentity::partner), textColor(TandriIdentity::partner)},
        {"three letters on ink", MemberAvatar{"ABC", AvatarBackground::ink, std::nullopt}, "ABC", 0.30,
         TandriPalette::ink(), TandriPalette::onInk()},
        {"letters on sage", MemberAvatar{"k", AvatarBackground::sage, std::nullopt}, "k", 0.38,
         Color::dynamic(0xE3EEDF, 0x2F3D2B), TandriPalette::primaryText()},
        {"a picture that does not decode",
         MemberAvatar{std::nullopt, std::nullopt, platform::dataFromString("nope")}, "F", 0.42,
         softFillColor(TandriIdentity::partner), textColor(TandriIdentity::partner)},
        {"no avatar", std::nullopt, "F", 0.42, softFillColor(TandriIdentity::partner),
         textColor(TandriIdentity::partner)},
    };
    for (const auto& c : cases) {
        auto driver = show([&] {
            return view(MemberAvatarView{c.avatar, "F", TandriIdentity::partner, 50});
        });
        const Node& avatar = driver->topLayer().tree;
        EXPECT_TRUE(avatar.accessibility.hidden) << c.name;
        EXPECT_EQ(letters(avatar).text, c.shownText) << c.name;
        EXPECT_DOUBLE_EQ(letters(avatar).font->pointSize(), 50 * c.fontScale) << c.name;
        EXPECT_EQ(*fill(avatar).fill, c.fill) << c.name;
        EXPECT_EQ(letters(avatar).foreground, c.ink) << c.name;
        // The ring keeps the partner's accent whatever background was chosen, and size 50 falls in
        // the middle band with width 2.5.
        EXPECT_EQ(ringShape(avatar).stroke->color, accentColor(TandriIdentity::partner)) << c.name;
        EXPECT_EQ(ringShape(avatar).stroke->lineWidth, 2.5) << c.name;
    }
    // The table compares with palette functions; these two lines pin the light values themselves.
    const Color inkOnInk = textColor(AvatarBackground::ink);
    EXPECT_EQ(inkOnInk.resolved(ColorScheme::light), Rgb::fromHex(0xFFFFFF)) << "white initials on navy";
    EXPECT_EQ(fillColor(AvatarBackground::ink).resolved(ColorScheme::light), Rgb::fromHex(0x1E2233));
}

TEST_F(MemberAvatarViewTest, APictureThatDecodesIsShownAlone) {
    const platform::Data data = onePixelPng();
    auto driver = show([&] {
        // Letters and background are given as well, to show that a picture that decodes wins over
        // both. Size 80 is the smallest with the wide ring.
        return view(
            MemberAvatarView{MemberAvatar{"AB", AvatarBackground::teal, data}, "F", TandriIdentity::me, 80});
    });
    EXPECT_EQ(content(driver->topLayer().tree).kind, NodeKind::image);
    EXPECT_EQ(ringShape(driver->topLayer().tree).stroke->lineWidth, 4);
}

TEST_F(MemberAvatarViewTest, FallbackTextsAreTheFirstLetterOrTheWord) {
    const struct {
        AppLanguage language;
        std::string ownName;
        std::string partnerNote;
        std::string own;
        std::string partner;
    } cases[] = {
        {AppLanguage::english, "   ", "  word", "Me", "W"},
        {AppLanguage::chinese, "", "", "我", "对"},
        {AppLanguage::english, "émile", "", "É", "P"},
        {AppLanguage::chinese, " 小明 ", "", "小", "对"},
    };
    for (const auto& c : cases) {
        // All rows share one store, so each row sets all three values and nothing is left over
        // from the row before.
        settings->setAppLanguage(c.language);
        settings->setCurrentDisplayName(c.ownName);
        settings->setPartnerNoteName(c.partnerNote);
        EXPECT_EQ(currentAvatarFallbackText(*settings), c.own) << c.ownName;
        EXPECT_EQ(partnerAvatarFallbackText(*settings), c.partner) << c.partnerNote;
    }
}

TEST_F(MemberAvatarViewTest, AvatarForIDShowsTheUsersOwnForTheirIDAndThePartnersOtherwiseAndFollowsChanges) {
    settings->setCurrentMemberID("_me");
    settings->setCurrentDisplayName("ada");
    auto driver = show([] {
        // The view gets just an ID and a size; name and colours come from the settings in the
        // environment. An ID that is not the current member's is drawn as the partner.
        return hstack({view(MemberAvatarForID{"_me", 40}), view(MemberAvatarForID{"_someone-else", 40})});
    });
    const auto& row = driver->topLayer().tree;
    EXPECT_EQ(ringShape(row.children.at(0)).stroke->color, accentColor(TandriIdentity::me));
    EXPECT_EQ(letters(row.children.at(0)).text, "A");
    EXPECT_EQ(ringShape(row.children.at(1)).stroke->color, accentColor(TandriIdentity::partner));

    settings->setCurrentDisplayName("Bea");
    driver->runUntilIdle();
    // The tree is fetched again here because the redraw may have replaced the nodes that row
    // refers to.
    EXPECT_EQ(letters(driver->topLayer().tree.children.at(0)).text, "B");
}

} // namespace
