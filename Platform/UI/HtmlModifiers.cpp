// How each modifier changes a node's element: a style on the element itself
// while modifiers come in their rank order, a wrapper where one comes out of
// it, so the browser applies them in the order the view gave.

#include "Platform/UI/CssValues.h"
#include "Platform/UI/HtmlNodeWriter.h"

#include <variant>

namespace platform::ui {
namespace {

bool drawsNothing(const Node& node) {
    return node.kind == NodeKind::shape && !node.shape.stroke &&
           (!node.shape.fill || node.shape.fill->opacity == 0) && node.modifiers.empty();
}

struct ModifierWriter {
    HtmlNodeWriter& writer;
    HtmlElement& element;

    // Wraps the element unless a modifier of this rank may still join it.
    void rankAs(int rank, bool joinsItsOwnRank) {
        if (element.rank > rank || (element.rank == rank && !joinsItsOwnRank))
            element.wrap();
        element.rank = rank;
    }

    void operator()(const PaddingModifier& padding) {
        rankAs(1, false);
        element.style += css::padding(padding.insets);
    }

    // Always a wrapper of its own: the frame sizes the box its content sits in.
    void operator()(const FrameModifier& modifier) {
        element.wrap();
        element.rank = 2;
        const Frame& f = modifier.frame;
        element.classes = "f";
        std::string style = css::placement(f.alignment);
        if (f.width)
            style += "width:" + css::px(*f.width) + ";flex:none;";
        if (f.height)
            style += "height:" + css::px(*f.height) + ";";
        if (f.minWidth)
            style += "min-width:" + css::px(*f.minWidth) + ";";
        if (f.minHeight)
            style += "min-height:" + css::px(*f.minHeight) + ";";
        if (f.maxWidth && *f.maxWidth == infinity)
            element.classes += " fill-w";
        else if (f.maxWidth)
            style += "max-width:" + css::px(*f.maxWidth) + ";";
        if (f.maxHeight && *f.maxHeight == infinity)
            element.classes += " fill-h";
        else if (f.maxHeight)
            style += "max-height:" + css::px(*f.maxHeight) + ";";
        element.style = style;
    }

    void operator()(const LayerModifier& layer) {
        if (layer.layer.empty() || drawsNothing(layer.layer.front()))
            return;
        if (!element.holdsLayers)
            element.wrap();
        rankAs(3, true);
        if (element.classes.find(" rel") == std::string::npos)
            element.classes += " rel";
        const std::string style = css::placement(layer.alignment);
        HtmlFragment html("<div class=\"layer" + std::string(layer.isOverlay ? " ov" : " bg") + "\"" +
                          (style.empty() ? "" : " style=\"" + style + "\"") + ">");
        for (const auto& child : layer.layer)
            html += writer.node(child);
        html += "</div>";
        if (layer.isOverlay)
            element.inner += std::move(html);
        else
            element.inner.prepend(std::move(html));
    }

    void operator()(const ClipModifier& clip) {
        rankAs(4, true);
        // A circle is the largest one the box holds, centred, whatever the box's sides: never an oval.
        if (clip.shape.kind == ShapeKind::circle)
            element.style += "overflow:hidden;clip-path:circle(closest-side);";
        else
            element.style += "overflow:hidden;border-radius:" + css::borderRadius(clip.shape) + ";";
    }

    void operator()(const ShadowModifier& shadow) {
        rankAs(5, true);
        element.style += "filter:drop-shadow(" + css::px(shadow.x) + " " + css::px(shadow.y) + " " +
                         css::px(shadow.radius) + " " + writer.color(shadow.color) + ");";
    }

    void operator()(const OpacityModifier& opacity) {
        rankAs(6, false);
        element.style += "opacity:" + css::number(opacity.value) + ";";
    }

    void operator()(const OffsetModifier& offset) {
        rankAs(7, false);
        element.style += "transform:translate(" + css::px(offset.x) + "," + css::px(offset.y) + ");";
    }
};

} // namespace

void HtmlNodeWriter::apply(HtmlElement& element, const Modifier& modifier) {
    std::visit(ModifierWriter{*this, element}, modifier);
}

} // namespace platform::ui
