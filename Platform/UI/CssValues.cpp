/*
 * Turns alignments, insets, shapes and fonts into CSS text. Computed lengths pass through one
 * number writer: px adds the unit, and padding, borderRadius and fontStyle build on px. No
 * function keeps changing state between calls.
 */
#include "Platform/UI/CssValues.h"

#include <charconv>
#include <cmath>

namespace platform::ui::css {

namespace {

// Six significant digits as "%.6g" writes them, without the C library's
// formatting machinery: a page holds thousands of these, most of them whole
// numbers of points, which "%.6g" writes as integers below a million.
char* writeNumber(char* buffer, char* end, double value) {
    // Negative zero skips the integer path, which would drop the sign that "%.6g" writes. So 12.0
    // gives 12, while 1234567.0 takes the general form below and gives 1.23457e+06.
    if (value == std::trunc(value) && std::abs(value) < 1e6 && !(value == 0 && std::signbit(value)))
        return std::to_chars(buffer, end, static_cast<long>(value)).ptr;
    return std::to_chars(buffer, end, value, std::chars_format::general, 6).ptr;
}

} // namespace

std::string number(double value) {
    char buffer[32];
    return std::string(buffer, writeNumber(buffer, buffer + sizeof buffer, value));
}

std::string px(double value) {
    char buffer[34];
    // Two bytes are held back for the unit. The text has no terminating null, so the string is
    // built from a pointer range.
    char* end = writeNumber(buffer, buffer + sizeof buffer - 2, value);
    *end++ = 'p';
    *end++ = 'x';
    return std::string(buffer, end);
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
    // Centred on both axes gives an empty string; leading with bottom gives
    // justify-content:flex-start;align-items:flex-end;
    if (alignment.horizontal != HorizontalAlignment::center)
        style += std::string("justify-content:") + flexAlignment(alignment.horizontal) + ";";
    if (alignment.vertical != VerticalAlignment::center)
        style += std::string("align-items:") + flexAlignment(alignment.vertical) + ";";
    return style;
}

std::string padding(const EdgeInsets& e) {
    // CSS reads the four as top, right, bottom, left, so trailing comes second and leading last.
    return "padding:" + px(e.top) + " " + px(e.trailing) + " " + px(e.bottom) + " " + px(e.leading) + ";";
}

std::string borderRadius(const Shape& shape) {
    switch (shape.kind) {
    case ShapeKind::circle:
        return "50%";
    case ShapeKind::capsule:
        // CSS scales down radii that overlap, so an oversized one rounds the ends to half the
        // shorter side.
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
    // Indexed by the weight's integer value: the order must match the enum, and a new weight needs
    // an entry here.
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
