/*
 * Draws a title as a bold footnote in the secondary colour, slightly inset and stretched to full
 * width with the text at the leading edge.
 */
#include "Tandri/Views/Style/TandriSectionLabel.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node TandriSectionLabel::body(ViewContext&) const {
    return text(title)
        .fontStyle(Font::of(TextStyle::footnote, FontWeight::bold))
        .foregroundColor(TandriPalette::secondaryText())
        .padding(EdgeInsets{0, 4, 0, 0})
        .maxWidth(Alignment::leading());
}

} // namespace tandri
