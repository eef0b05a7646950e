/*
 * Draws a one-line caption on a capsule; padding comes before the background, so the capsule
 * reaches past the text on every side.
 */
#include "Tandri/Views/Style/TandriChip.h"

#include "Platform/UI/Views.h"

namespace tandri {

using namespace platform::ui;

Node TandriChip::body(ViewContext&) const {
    return text(title)
        .fontStyle(Font::of(TextStyle::caption, FontWeight::medium))
        .foregroundColor(foreground)
        .lineLimitTo(1)
        .padding(EdgeInsets{4, 10, 4, 10})
        .background(shape(Shape::capsule().filled(background)));
}

} // namespace tandri
