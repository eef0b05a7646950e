#pragma once

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

// A system image in the card's font.
inline platform::ui::Node pairingCardSymbol(const char* name, platform::ui::Font font) {
    return platform::ui::symbolImage(name).fontStyle(font);
}

// An icon in a thin circle, for the card's round buttons.
inline platform::ui::Node pairingCardCircledIcon(platform::ui::Node content, double side) {
    return std::move(content)
        .foregroundColor(TandriPalette::primaryText())
        .frame(side, side)
        .overlay(platform::ui::shape(platform::ui::Shape::circle().stroked(TandriPalette::hairline(), 1)));
}

} // namespace tandri
