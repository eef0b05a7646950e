/*
 * Styles a button's label as a full-width capsule, filled with ink for the primary look or with an
 * outlined surface for the secondary one. Both share one frame and one opacity rule, and differ in
 * weight, colours and how far a press dims them.
 */
#include "Tandri/Views/Style/TandriButtonStyles.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

namespace {

// A minimum height rather than a fixed one lets a taller label grow the button.
Frame fullWidthButtonFrame() {
    Frame frame;
    frame.maxWidth = infinity;
    frame.minHeight = 48;
    return frame;
}

// Disabled wins over pressed, so a disabled button stays at 0.4 whatever the press state.
double opacityFor(const ButtonStyleConfiguration& configuration, double pressed) {
    if (!configuration.isEnabled)
        return 0.4;
    return configuration.isPressed ? pressed : 1;
}

} // namespace

// Opacity comes last so that it dims label and capsule together.
Node TandriPrimaryButtonStyle::operator()(const ButtonStyleConfiguration& configuration) const {
    return Node(configuration.label)
        .fontStyle(Font::of(TextStyle::body, FontWeight::semibold))
        .foregroundColor(TandriPalette::onInk())
        .frame(fullWidthButtonFrame())
        .padding(EdgeInsets::horizontal(16))
        .background(shape(Shape::capsule().filled(TandriPalette::ink())))
        .opacity(opacityFor(configuration, 0.8));
}

Node TandriSecondaryButtonStyle::operator()(const ButtonStyleConfiguration& configuration) const {
    return Node(configuration.label)
        .fontStyle(Font::of(TextStyle::body, FontWeight::medium))
        .foregroundColor(TandriPalette::primaryText())
        .frame(fullWidthButtonFrame())
        .padding(EdgeInsets::horizontal(16))
        .background(shape(Shape::capsule().filled(TandriPalette::surface())))
        .overlay(shape(Shape::capsule().stroked(TandriPalette::hairline(), 1)))
        .opacity(opacityFor(configuration, 0.7));
}

} // namespace tandri
