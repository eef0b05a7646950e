/*
 * Wraps content in a view that remembers a measured width and derives equal side insets from it.
 */
#include "Tandri/Views/Style/TandriReadableWidthModifier.h"

#include "Platform/UI/ViewContext.h"
#include "Platform/UI/Views.h"

#include <algorithm>

namespace tandri {

using namespace platform::ui;

namespace {

struct TandriReadableWidthModifier {
    Node content;

    Node body(ViewContext& context) const {
        // The width starts at 0, so the first draw has no inset.
        auto containerWidth = context.state("containerWidth", 0.0);
        const double inset = readableWidthInset(containerWidth.get());
        return Node(content)
            .onGeometryChangeDo([containerWidth](Size size) { containerWidth.set(size.width); })
            .padding(EdgeInsets::horizontal(inset));
    }
};

} // namespace

double readableWidthInset(double containerWidth) {
    // Half the excess over 640 goes to each side: 840 gives 100, while 500 is clamped to 0.
    return std::max(0.0, (containerWidth - 640) * 0.5);
}

Node tandriReadableWidth(Node content) {
    return view(TandriReadableWidthModifier{std::move(content)});
}

} // namespace tandri
