/*
 * Wraps content in a rounded card; padding and width are applied before the background so that the
 * fill covers both.
 */
#include "Tandri/Views/Style/TandriCardModifier.h"

#include "Platform/UI/Views.h"

namespace tandri {

using namespace platform::ui;

Node TandriCardModifier::apply(Node content) const {
    return std::move(content)
        .padding(padding)
        .maxWidth(Alignment::leading())
        .background(shape(Shape::roundedRectangle(20).filled(fill)))
        .shadow(Color::black().withOpacity(0.05), 1, 0, 1);
}

} // namespace tandri
