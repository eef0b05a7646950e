/*
 * Plain values that describe a drawn shape: its kind, its corner radii and an optional fill and
 * stroke. A factory picks the kind; filled and stroked then return changed copies, so calls chain
 * and the shape they start from stays as it was.
 */
#pragma once

#include "Platform/UI/Color.h"

#include <optional>
#include <vector>

namespace platform::ui {

enum class ShapeKind { rectangle, roundedRectangle, circle, capsule, line };

struct CornerRadii {
    // Positional initialisers follow this order, down the leading side and then up the trailing
    // one.
    double topLeading = 0;
    double bottomLeading = 0;
    double bottomTrailing = 0;
    double topTrailing = 0;

    static CornerRadii all(double radius) { return {radius, radius, radius, radius}; }
    bool operator==(const CornerRadii&) const = default;
};

struct Stroke {
    Color color;
    double lineWidth = 1;
    std::vector<double> dash; // empty: solid
    bool operator==(const Stroke&) const = default;
};

// A shape filled and or stroked; corners are always continuous.
struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    CornerRadii radii;
    std::optional<Color> fill;
    std::optional<Stroke> stroke;

    static Shape rectangle() { return {}; }
    static Shape roundedRectangle(double radius) {
        // The members left out keep their defaults, so a shape starts with neither fill nor
        // stroke.
        return {ShapeKind::roundedRectangle, CornerRadii::all(radius)};
    }
    static Shape roundedRectangle(CornerRadii radii) { return {ShapeKind::roundedRectangle, radii}; }
    static Shape circle() { return {ShapeKind::circle}; }
    static Shape capsule() { return {ShapeKind::capsule}; }
    // A horizontal line across the offered width.
    static Shape line() { return {ShapeKind::line}; }

    Shape filled(Color color) const {
        Shape copy = *this;
        copy.fill = color;
        return copy;
    }
    Shape stroked(Color color, double lineWidth, std::vector<double> dash = {}) const {
        Shape copy = *this;
        // Replaces an earlier stroke whole: its dash is lost unless it is given again.
        copy.stroke = Stroke{color, lineWidth, std::move(dash)};
        return copy;
    }
    bool operator==(const Shape&) const = default;
};

} // namespace platform::ui
