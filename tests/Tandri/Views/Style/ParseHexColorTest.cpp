/*
 * Checks which texts parseHexColor accepts and that an accepted colour looks the same in light and
 * dark mode.
 */
#include "Tandri/Views/Style/ParseHexColor.h"

#include <gtest/gtest.h>

using platform::ui::Rgb;

namespace {

struct HexCase {
    const char* text;
    std::optional<Rgb> expected;
};

TEST(ParseHexColorTest, ReadsSixDigitsAfterTrimmingAndOneNumberSign) {
    // A leading sign is accepted as one of the six characters. "+ABCDE" is read as 0x0ABCDE, hence
    // 10, 188, 222; "-00001" is minus one, whose low 24 bits are all set, hence white.
    const HexCase cases[] = {
        {"  #1f7a84\n", Rgb{31, 122, 132}}, {"1F7A84", Rgb{31, 122, 132}},
        {"##1f7a84", std::nullopt},         {"1f7a8", std::nullopt},
        {"1f7a8g", std::nullopt},           {"", std::nullopt},
        {"+ABCDE", Rgb{10, 188, 222}},      {"-00001", Rgb{255, 255, 255}},
        {"+-ABCD", std::nullopt},           {"#FF2D55", Rgb{255, 45, 85}},
        {"1f 7a8", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto color = tandri::parseHexColor(c.text);
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.text;
        if (!color)
            continue;
        EXPECT_EQ(color->light, *c.expected) << c.text;
        EXPECT_FALSE(color->isDynamic) << "a calendar colour has no dark variant";
        EXPECT_EQ(color->dark, color->light);
        EXPECT_EQ(color->opacity, 1);
    }
}

} // namespace
