#include "Tandri/Calendar/HexColorText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tandri {

namespace {

// The component times 255 cut toward zero, as a 32-bit value. A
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

// As "%02X" prints it: upper-case hex digits, at least two.
void appendHex(std::string& text, std::uint32_t value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (count < 2)
        digits[count++] = '0';
    while (count > 0)
        text.push_back(digits[--count]);
}

} // namespace

std::string hexColorText(double red, double green, double blue) {
    std::string text = "#";
    for (const double component : {red, green, blue})
        appendHex(text, scaledComponent(component));
    return text;
}

} // namespace tandri
