/*
 * Pins how three colour components become hex text: each is scaled by 255 and loses its fraction,
 * so 0.5 gives 127.5, then 127, then 7F.
 */
#include "Tandri/Calendar/HexColorText.h"

#include <gtest/gtest.h>
#include <limits>

TEST(HexColorTextTest, CutsComponentsTowardZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Out of range, 2 gives 510 or 1FE, -0.5 gives -127 as 32 bits, and 1e300 stops at 7FFFFFFF.
    struct Case {
        double red, green, blue;
        const char* text;
    } cases[] = {
        {1, 0, 0, "#FF0000"},           {0.5, 0.5, 0.5, "#7F7F7F"}, {0.1, 0.3, 0.7, "#194CB2"},
        {0.999, 1, 1, "#FEFFFF"},       {0, 0, 0, "#000000"},       {1, 45 / 255.0, 85 / 255.0, "#FF2D55"},
        {2, 0, 0, "#1FE0000"},                                  // not clamped: a longer text
        {-0.5, 0, 0, "#FFFFFF810000"},  {nan, 0, 1, "#0000FF"}, // never undefined behaviour
        {1e300, 0, 0, "#7FFFFFFF0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::hexColorText(c.red, c.green, c.blue), c.text) << c.text;
    }
}
