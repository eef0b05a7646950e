#pragma once

#include <cstdint>
#include <string>

namespace platform::ui {

enum class ColorScheme { light, dark };

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr Rgb fromHex(std::uint32_t value) {
        return Rgb{static_cast<std::uint8_t>((value >> 16) & 0xFF),
                   static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
    }
    bool operator==(const Rgb&) const = default;
};

// A colour token: a light and a dark value resolved against the colour scheme.
// A fixed colour (a calendar's own colour) has one value for both schemes.
struct Color {
    Rgb light;
    Rgb dark;
    bool isDynamic = true;
    double opacity = 1;

    static Color dynamic(std::uint32_t lightHex, std::uint32_t darkHex) {
        return Color{Rgb::fromHex(lightHex), Rgb::fromHex(darkHex), true, 1};
    }
    static Color fixed(Rgb value) { return Color{value, value, false, 1}; }

    Rgb resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    Color withOpacity(double value) const {
        Color copy = *this;
        copy.opacity = value;
        return copy;
    }

    // The platform's own colours that screens use by name.
    static Color primary();
    static Color secondary();
    static Color accent();
    static Color secondarySystemBackground();
    static Color white();
    static Color black();
    static Color clear();
    static Color green();
    static Color orange();
    static Color red();

    bool operator==(const Color&) const = default;
};

} // namespace platform::ui
