/*
 * Checks how numbers are written into CSS: six significant digits at most, no trailing zeros, and
 * px as the same text with its unit. 999999 stays plain while 1e6 turns into 1e+06, and minus zero
 * keeps its sign.
 */
#include "Platform/UI/CssValues.h"

#include <gtest/gtest.h>

namespace {

TEST(CssValuesTest, NumbersKeepSixSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},           {70.5, "70.5"},           {-2, "-2"},       {1.0 / 3, "0.333333"},
        {0.1 + 0.2, "0.3"}, {1234567, "1.23457e+06"}, {1e-7, "1e-07"},  {942.0000001, "942"},
        {-0.25, "-0.25"},   {123456, "123456"},       {-0.0, "-0"},     {999999, "999999"},
        {1e6, "1e+06"},     {-123456, "-123456"},     {-1e6, "-1e+06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ui::css::number(c.value), c.text) << c.value;
        EXPECT_EQ(platform::ui::css::px(c.value), std::string(c.text) + "px") << c.value;
    }
}

} // namespace
