/*
 * Resolves a font to points: an explicit size wins over a style, and a font with neither counts as
 * body.
 */
#include "Platform/UI/Font.h"

namespace platform::ui {

double Font::pointSize() const {
    if (size)
        return *size;
    switch (style.value_or(TextStyle::body)) {
    case TextStyle::largeTitle:
        return 34;
    case TextStyle::title:
        return 28;
    case TextStyle::title2:
        return 22;
    case TextStyle::title3:
        return 20;
    case TextStyle::headline:
        return 17;
    case TextStyle::subheadline:
        return 15;
    case TextStyle::body:
        return 17;
    case TextStyle::callout:
        return 16;
    case TextStyle::footnote:
        return 13;
    case TextStyle::caption:
        return 12;
    case TextStyle::caption2:
        return 11;
    }
    // Reached only by a style value outside the enumerators, which gets the body size.
    return 17;
}

} // namespace platform::ui
