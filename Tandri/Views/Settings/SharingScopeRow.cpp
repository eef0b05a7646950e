/*
 * Draws a label and its value side by side, aligned at the top so that a taller value still starts
 * level with its label.
 */
#include "Tandri/Views/Settings/SharingScopeRow.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node SharingScopeRow::body(ViewContext&) const {
    return hstack({text(label).foregroundColor(TandriPalette::primaryText()), spacer(8),
                   text(value).foregroundColor(TandriPalette::secondaryText())},
                  VerticalAlignment::top);
}

} // namespace tandri
