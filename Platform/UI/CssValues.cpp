#include "Platform/UI/CssValues.h"

#include <charconv>

namespace platform::ui::css {

// Six significant digits as "%.6g" writes them, without the C library's
// formatting machinery: a page holds thousands of these.
std::string number(double value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, written.ptr);
}

std::string px(double value) {
    return number(value) + "px";
}

const char* flexAlignment(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading:
        return "flex-start";
    case HorizontalAlignment::center:
        return "center";
    case HorizontalAlignment::trailing:
        return "flex-end";
    }
    return "center";
}

const char* flexAlignment(VerticalAlignment alignment) {
    switch (alignment) {
    case VerticalAlignment::top:
        return "flex-start";
    case VerticalAlignment::center:
        return "center";
    case VerticalAlignment::bottom:
        return "flex-end";
    }
    return "center";
}

std::string placement(const Alignment& alignment) {
    std::string style;
    if (alignment.horizontal != HorizontalAlignment::center)
        style += std::string("justify-content:") + flexAlignment(alignment.horizontal) + ";";
    if (alignment.vertical != VerticalAlignment::center)
        style += std::string("align-items:") + flexAlignment(alignment.vertical) + ";";
    return style;
}

std::string padding(const EdgeInsets& e) {
    return "padding:" + px(e.top) + " " + px(e.trailing) + " " + px(e.bottom) + " " + px(e.leading) + ";";
}

std::string borderRadius(const Shape& shape) {
    switch (shape.kind) {
    case ShapeKind::circle:
        return "50%";
    case ShapeKind::capsule:
        return "9999px";
    case ShapeKind::roundedRectangle:
        if (shape.radii == CornerRadii::all(shape.radii.topLeading))
            return px(shape.radii.topLeading);
        return px(shape.radii.topLeading) + " " + px(shape.radii.topTrailing) + " " +
               px(shape.radii.bottomTrailing) + " " + px(shape.radii.bottomLeading);
    default:
        return "0";
    }
}

std::string fontStyle(const Font& font) {
    static const char* weights[] = {"400", "500", "600", "700"};
    std::string style =
        "font-size:" + px(font.pointSize()) + ";font-weight:" + weights[static_cast<int>(font.weight)] + ";";
    if (font.design == FontDesign::serif)
        style += "font-family:var(--serif);";
    else if (font.design == FontDesign::monospaced)
        style += "font-family:ui-monospace,monospace;";
    else if (font.design == FontDesign::rounded)
        style += "font-family:ui-rounded,var(--sans);";
    return style;
}

} // namespace platform::ui::css
