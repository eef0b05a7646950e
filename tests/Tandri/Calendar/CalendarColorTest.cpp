/*
 * Checks the text hexColorText makes from colour components, including missing, out-of-range and
 * not-a-number ones.
 */
#include <gtest/gtest.h>
#include <limits>

#include "Tandri/Calendar/CalendarColor.h"

using tandri::CalendarColor;

// A component is multiplied by 255, cut and written with at least two hex digits: 0.5 gives 127.5,
// then 127, so 7F, where rounding would give 80. Out of range, 2 gives 510, or 1FE, and -0.5 gives
// -127, which is FFFFFF81 in 32-bit two's complement.
TEST(CalendarColorTest, HexTextCutsComponentsTowardZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<CalendarColor> color;
        const char* text;
    } cases[] = {
        {CalendarColor{1, 0, 0, 1}, "#FF0000"},
        {CalendarColor{0.5, 0.5, 0.5, 1}, "#7F7F7F"},
        {CalendarColor{0.1, 0.3, 0.7, 1}, "#194CB2"},
        {CalendarColor{0.999, 1, 1, 0}, "#FEFFFF"}, // alpha plays no part
        {CalendarColor{0, 0, 0, 1}, "#000000"},
        {std::nullopt, "#000000"},                  // a colour that cannot report its components
        {CalendarColor{2, 0, 0, 1}, "#1FE0000"},     // not clamped: a longer text
        {CalendarColor{-0.5, 0, 0, 1}, "#FFFFFF810000"},
        {CalendarColor{nan, 0, 1, 1}, "#0000FF"},    // never undefined behaviour
        {CalendarColor{1e300, 0, 0, 1}, "#7FFFFFFF0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::hexColorText(c.color), c.text) << c.text;
    }
}
