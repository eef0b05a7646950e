#pragma once

#include <optional>

namespace platform::ui {

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2
};
enum class FontWeight { regular, medium, semibold, bold };
enum class FontDesign { standard, serif, rounded, monospaced };

// A text style role, or a fixed size in points, with a weight and a design.
struct Font {
    std::optional<TextStyle> style;
    std::optional<double> size;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;

    static Font of(TextStyle style, FontWeight weight = FontWeight::regular) {
        return Font{style, {}, weight};
    }
    static Font system(double size, FontWeight weight = FontWeight::regular,
                       FontDesign design = FontDesign::standard) {
        return Font{{}, size, weight, design};
    }
    // The point size the style stands for at the default text size.
    double pointSize() const;

    bool operator==(const Font&) const = default;
};

} // namespace platform::ui
