/*
 * Draws a rounded box with a title row, a close button and the diagnostics text in a monospaced
 * font. The box keeps no state of its own: closing it just calls onHide, and the caller decides
 * whether it is drawn again.
 */
#include "Tandri/Views/Pairing/PairingCardDiagnosticsBox.h"

#include "Tandri/Views/Pairing/PairingCardSymbols.h"
#include "Tandri/Views/Pairing/TextPairs.h"

namespace tandri {

using namespace platform::ui;

Node pairingCardDiagnosticsBox(const std::string& message, std::function<void()> onHide,
                               const KovaltStrings& strings) {
    const TextPairs t{strings.isChinese()};
    // The button shows a bare symbol, so the label gives screen readers a word for it. The 28 by
    // 28 frame goes on the symbol, inside the button.
    Node close =
        button(pairingCardSymbol("xmark", Font::of(TextStyle::caption, FontWeight::semibold)).frame(28, 28),
               std::move(onHide))
            .buttonStyled(ButtonStyleKind::plain)
            .accessibilityLabel(t("Cancel", "取消"));
    // The message is shown as it comes, in one language, while the heading follows the user's.
    return vstack({hstack({text(t("Diagnostics", "详情诊断"))
                               .fontStyle(Font::of(TextStyle::caption, FontWeight::semibold))
                               .foregroundColor(TandriPalette::secondaryText()),
                           spacer(), std::move(close)},
                          VerticalAlignment::center),
                   text(message)
                       .fontStyle(Font{TextStyle::caption2, {}, FontWeight::regular, FontDesign::monospaced})
                       .foregroundColor(TandriPalette::secondaryText())
                       .textSelectable()},
                  HorizontalAlignment::leading, 8)
        .padding(12)
        .background(shape(Shape::roundedRectangle(14).filled(TandriPalette::background())));
}

} // namespace tandri
