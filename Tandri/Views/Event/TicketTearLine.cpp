/*
 * Draws a dashed hairline along the chosen axis.
 */
#include "Tandri/Views/Event/TicketTearLine.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/TandriPalette.h"

namespace tandri {

using namespace platform::ui;

Node TicketTearLine::body(ViewContext&) const {
    Frame frame;
    // The line is fixed at 1.5 across, matching the stroke's width, and stretches without limit
    // the other way.
    if (axis == Axis::vertical) {
        frame.width = 1.5;
        frame.maxHeight = infinity;
    } else {
        frame.height = 1.5;
        frame.maxWidth = infinity;
    }
    return shape(Shape::line().stroked(TandriPalette::hairline(), 1.5, {5, 4})).frame(frame);
}

} // namespace tandri
