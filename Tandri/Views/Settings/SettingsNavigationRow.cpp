/*
 * Lays out one settings row from left to right (icon, text column, spacer, optional value,
 * trailing mark) and makes the whole of it a plain-styled button that runs the action.
 */
#include "Tandri/Views/Settings/SettingsNavigationRow.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node SettingsNavigationRow::body(ViewContext&) const {
    std::vector<Node> texts{text(title).foregroundColor(TandriPalette::primaryText())};
    if (subtitle)
        texts.push_back(text(*subtitle)
                            .fontStyle(Font::of(TextStyle::caption))
                            .foregroundColor(TandriPalette::secondaryText()));
    // The icon is copied because body is const and must leave leading as it is for the next draw.
    // The minimum width of 28 keeps titles aligned under narrower icons.
    std::vector<Node> parts{
        Node(leading).foregroundColor(TandriPalette::primaryText()).frame(Frame{.minWidth = 28}),
        vstack(std::move(texts), HorizontalAlignment::leading, 2), spacer(8)};
    if (value)
        parts.push_back(text(*value).foregroundColor(TandriPalette::secondaryText()));
    // isLoading swaps this mark and nothing else: the button keeps its action, so a caller that
    // wants no taps must disable the row itself.
    parts.push_back(isLoading ? progressView()
                              : symbolImage("chevron.right")
                                    .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
                                    .foregroundColor(Color::secondary()));
    return button(hstack(std::move(parts), VerticalAlignment::center, 12), action)
        .buttonStyled(ButtonStyleKind::plain);
}

} // namespace tandri
