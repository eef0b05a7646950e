/*
 * Stacks an optional small subtitle above a large serif title, both limited to one line and
 * aligned at the leading edge.
 */
#include "Tandri/Views/Style/TandriPageHeader.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node TandriPageHeader::body(ViewContext&) const {
    std::vector<Node> rows;
    // Without a subtitle no row is added, so the title gets no gap above it.
    if (subtitle)
        rows.push_back(text(*subtitle)
                           .fontStyle(Font::of(TextStyle::footnote, FontWeight::medium))
                           .foregroundColor(TandriPalette::secondaryText())
                           .lineLimitTo(1));
    // The title may shrink to 22.4 points to fit its line.
    rows.push_back(text(title)
                       .fontStyle(Font::system(32, FontWeight::bold, FontDesign::serif))
                       .foregroundColor(TandriPalette::primaryText())
                       .lineLimitTo(1)
                       .minimumScale(0.7)
                       .accessibilityHeader());
    return vstack(std::move(rows), HorizontalAlignment::leading, 2).maxWidth(Alignment::leading());
}

} // namespace tandri
