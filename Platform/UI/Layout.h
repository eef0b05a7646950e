/*
 * Plain value types that carry sizes, insets, alignments and frame constraints in doubles. They
 * hold no logic beyond small factories that fill in the named sides or axes and leave the rest at
 * zero or centred. Memberwise equality lets whole values be compared, with the doubles matched
 * exactly.
 */
#pragma once

#include <limits>
#include <optional>

namespace platform::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static EdgeInsets all(double value) { return {value, value, value, value}; }
    // The values follow the member order top, leading, bottom, trailing, so horizontal(8) gives
    // {0, 8, 0, 8}.
    static EdgeInsets horizontal(double value) { return {0, value, 0, value}; }
    static EdgeInsets vertical(double value) { return {value, 0, value, 0}; }
    bool operator==(const EdgeInsets&) const = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    // Both axes default to center, so empty braces are enough.
    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::center};
    }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    bool operator==(const Alignment&) const = default;
};

// Fixed, minimum and maximum extents; infinity as a maximum fills what is offered.
struct Frame {
    // Empty means the extent was not given, which equality tells apart from a given 0.
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> minWidth;
    std::optional<double> maxWidth;
    std::optional<double> minHeight;
    std::optional<double> maxHeight;
    Alignment alignment;

    bool operator==(const Frame&) const = default;
};

} // namespace platform::ui
