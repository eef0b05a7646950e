/*
 * Pins the palette and the identity colours to their exact light and dark values. Both tests fill
 * a table of ColorCase rows and pass each row to expectResolves, which resolves the colour once
 * per scheme. A deliberate change of a colour therefore needs the same change in the table here.
 */
#include "Tandri/Views/Style/TandriPalette.h"

#include "Tandri/Views/Style/TandriIdentity.h"

#include <gtest/gtest.h>

using platform::ui::Color;
using platform::ui::ColorScheme;
using platform::ui::Rgb;

namespace {

struct ColorCase {
    const char* name;
    Color color;
    std::uint32_t light;
    std::uint32_t dark;
};

void expectResolves(const ColorCase& c) {
    // Must hold even where both values are equal, as for onJoint: the colour still has to be built
    // as a light and dark pair.
    EXPECT_TRUE(c.color.isDynamic) << c.name;
    EXPECT_EQ(c.color.resolved(ColorScheme::light), Rgb::fromHex(c.light)) << c.name;
    EXPECT_EQ(c.color.resolved(ColorScheme::dark), Rgb::fromHex(c.dark)) << c.name;
}

TEST(TandriPaletteTest, EachMemberHasItsLightAndDarkValue) {
    using namespace tandri::TandriPalette;
    const ColorCase cases[] = {
        {"background", background(), 0xF6F3EE, 0x15161B},
        {"surface", surface(), 0xFFFFFF, 0x202128},
        {"mutedFill", mutedFill(), 0xEFEBE4, 0x2B2C34},
        {"gridLine", gridLine(), 0xEEEAE3, 0x30313A},
        {"hairline", hairline(), 0xE2DDD4, 0x3A3B45},
        {"primaryText", primaryText(), 0x1E2233, 0xECEDF2},
        {"secondaryText", secondaryText(), 0x5B6072, 0xA3A7B5},
        {"ink", ink(), 0x1E2233, 0xE9EAF0},
        {"onInk", onInk(), 0xFFFFFF, 0x1E2233},
        {"joint", joint(), 0x1E2233, 0x3A4468},
        {"onJoint", onJoint(), 0xFFFFFF, 0xFFFFFF},
        {"onJointSecondary", onJointSecondary(), 0xC9CCD6, 0xC9CCD6},
        {"danger", danger(), 0xB3283A, 0xFF8592},
    };
    for (const auto& c : cases)
        expectResolves(c);
    // Compares addresses, not values: both calls must return a reference to the same object, so a
    // palette function that returned a new colour each time would not do.
    EXPECT_EQ(&ink(), &ink()) << "palette colours are shared instances";
}

TEST(TandriPaletteTest, IdentityColoursTellTheUserFromThePartner) {
    using tandri::TandriIdentity;
    // Each identity has three roles, accent, soft fill and text, and each role has its own pair of
    // values for the user and for the partner.
    const ColorCase cases[] = {
        {"me accent", accentColor(TandriIdentity::me), 0x1F7A84, 0x5CC3CC},
        {"partner accent", accentColor(TandriIdentity::partner), 0xC93E4E, 0xFF8592},
        {"me soft fill", softFillColor(TandriIdentity::me), 0xE1F1F2, 0x173A3E},
        {"partner soft fill", softFillColor(TandriIdentity::partner), 0xFBE6E8, 0x4A1E25},
        {"me text", textColor(TandriIdentity::me), 0x1A6871, 0x8ED8DE},
        {"partner text", textColor(TandriIdentity::partner), 0xB3283A, 0xFFB0B9},
    };
    for (const auto& c : cases)
        expectResolves(c);
}

} // namespace
