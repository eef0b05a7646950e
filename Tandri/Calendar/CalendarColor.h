#pragma once

#include <optional>
#include <string>

namespace tandri {

// A platform colour's components, nominally 0...1 (wide-gamut colours may lie outside).
struct CalendarColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const CalendarColor&) const = default;
};

// "#RRGGBB": each component times 255, cut toward zero, in upper-case hex. Components
// are not clamped, so an out-of-range colour gives a text of another length. A colour
// that cannot report its components (absent) gives "#000000".
std::string hexColorText(const std::optional<CalendarColor>& color);

} // namespace tandri
