#include "Tandri/Calendar/HexColorText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace tandri {

namespace {

// The component times 255 cut toward zero, as the 32-bit value "%X" prints. A
// NaN component counts as 0 and a huge one saturates instead of overflowing.
std::uint32_t scaledComponent(double component) {
    const double scaled = std::trunc(component * 255.0);
    if (std::isnan(scaled))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    const double clamped = scaled < lowest ? lowest : (scaled > highest ? highest : scaled);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
}

} // namespace

std::string hexColorText(double red, double green, double blue) {
    char text[32];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", scaledComponent(red), scaledComponent(green),
                  scaledComponent(blue));
    return text;
}

} // namespace tandri
