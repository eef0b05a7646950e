#pragma once

namespace platform::eventkit {

// A calendar's colour as red, green and blue components in 0...1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;

    // The platform's system pink.
    static constexpr Color systemPink() { return {1.0, 45 / 255.0, 85 / 255.0}; }

    bool operator==(const Color&) const = default;
};

} // namespace platform::eventkit
