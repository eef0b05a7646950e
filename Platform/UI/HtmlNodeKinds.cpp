// The element of each node kind, before its modifiers: layout and content
// here, controls and containers in their own files.

#include "Platform/UI/CssValues.h"
#include "Platform/UI/HtmlContainers.h"
#include "Platform/UI/HtmlControls.h"
#include "Platform/UI/HtmlNodeWriter.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/PictureStore.h"
#include "Platform/UI/SymbolLibrary.h"

namespace platform::ui {
namespace {

using css::flexAlignment;
using css::px;

// --- layout

HtmlElement stack(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    const bool vertical = node.kind == NodeKind::vstack;
    element.classes = vertical ? "v" : "h";
    // A row with a spacer takes the width offered, as it does on the phone.
    if (!vertical)
        for (const auto& child : node.children)
            if (child.kind == NodeKind::spacer)
                element.classes = "h gw";
    // The alignment is taken across the stack's direction: a column places its children by the
    // horizontal part, a row by the vertical one. Unset spacing gives a gap of 8, while a spacing
    // of 0 stays 0.
    element.style =
        "gap:" + px(node.spacing.value_or(8)) + ";align-items:" +
        (vertical ? flexAlignment(node.alignment.horizontal) : flexAlignment(node.alignment.vertical)) + ";";
    // Writing the children also raises the writer's counts of needs. The node() call that asked
    // for this element compares them with the counts from before, and so learns what the element
    // holds.
    element.inner = writer.children(node);
    return element;
}

HtmlElement zstack(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "z";
    // A shape takes all the room offered, so a stack holding one does too: an avatar's circle in a square
    // frame stays a circle rather than shrinking to the letters drawn on it.
    for (const auto& child : node.children)
        if (child.kind == NodeKind::shape && child.shape.kind != ShapeKind::line) {
            // These two are the classes that HtmlElement::is reads as greedy and tall, so the
            // elements around learn of the stretching too. One shape among the direct children is
            // enough; a line does not count.
            element.classes = "z gw fill-h";
            break;
        }
    element.style = std::string("justify-items:") + flexAlignment(node.alignment.horizontal) +
                    ";align-items:" + flexAlignment(node.alignment.vertical) + ";";
    element.inner = writer.children(node);
    return element;
}

HtmlElement spacer(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.classes = "sp";
    // A custom property has no effect by itself, only where a style rule reads it; with no minimum
    // it is left unset.
    if (details.minLength)
        element.style = "--sp:" + px(*details.minLength) + ";";
    return element;
}

HtmlElement scrollView(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    // Both directions are greedy through gw, but sc-v alone counts as the scroller need, so a
    // horizontal scroller does not ask the elements around it to become shorter than their
    // content.
    element.classes = node.axis == Axis::vertical ? "sc sc-v gw" : "sc sc-h gw";
    // Without a target none of the three attributes is written. A vertical anchor other than top
    // or bottom is sent as center.
    if (const auto& target = node.details().scrollTarget)
        element.attributes = htmlAttribute("data-scroll-to", target->id) +
                             htmlAttribute("data-scroll-serial", std::to_string(target->serial)) +
                             htmlAttribute("data-scroll-anchor",
                                           target->anchor.vertical == VerticalAlignment::top      ? "start"
                                           : target->anchor.vertical == VerticalAlignment::bottom ? "end"
                                                                                                  : "center");
    element.inner = writer.children(node);
    return element;
}

HtmlElement lazyGrid(HtmlNodeWriter& writer, const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.classes = "g gw";
    std::string columns;
    // One track per column: minimums of 100 and 120 give two tracks that never go below those
    // widths and share what is left over.
    for (const auto& column : details.columns)
        columns += "minmax(" + px(column.minimum) + ",1fr) ";
    // The grid has a single gap for all its columns, so the first column's spacing stands for the
    // rest. The test for no columns must come first, since front() needs at least one.
    const double columnGap = details.columns.empty() ? 8 : details.columns.front().spacing;
    element.style = "grid-template-columns:" + columns + ";column-gap:" + px(columnGap) +
                    ";row-gap:" + px(node.spacing.value_or(8)) + ";";
    element.inner = writer.children(node);
    return element;
}

// --- content

HtmlElement text(const Node& node) {
    HtmlElement element;
    element.tag = "span";
    element.classes = "t";
    // A limit of 1 is left to a class, a limit of 3 becomes a line clamp of 3, and an unset limit
    // equals neither and adds nothing.
    if (node.lineLimit == 1)
        element.classes += " one";
    else if (node.lineLimit)
        element.style = "-webkit-line-clamp:" + std::to_string(*node.lineLimit) + ";";
    if (node.selectable)
        element.classes += " sel";
    // The page shrinks such a text as far as this when it does not fit.
    if (node.minimumScaleFactor < 1)
        element.attributes = htmlAttribute("data-min-scale", css::number(node.minimumScaleFactor));
    // The inner part is written out as it stands, so the text has to be escaped here.
    element.inner = HtmlRenderer::escape(node.text);
    return element;
}

// The node's text is escaped within htmlTitle, not here.
HtmlElement label(const Node& node) {
    HtmlElement element;
    element.tag = "span";
    element.classes = "lb";
    element.inner = htmlSymbol(node.symbol) + htmlTitle(node.text);
    return element;
}

HtmlElement symbol(const Node& node) {
    HtmlElement element;
    element.tag = "span";
    element.classes = "sy";
    element.attributes = htmlAttribute("data-symbol", node.symbol);
    element.inner = symbolSvg(node.symbol);
    return element;
}

HtmlElement image(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.tag = "img";
    element.classes = "im";
    // An img cannot contain anything, so this makes node() and the layer modifier wrap it before
    // they add a font, a colour, an identifier or a layer.
    element.holdsLayers = false;
    // By name: the page stays small and the browser fetches each picture once.
    if (const std::string hash = details.imageData ? PictureStore::shared().add(*details.imageData) : "";
        !hash.empty())
        element.attributes = htmlAttribute("data-picture", hash);
    // Appended, since the picture's name may already be there; with no image data or an empty hash
    // this is the only attribute so far. An empty alt tells screen readers to pass over the
    // picture.
    element.attributes += " alt=\"\"";
    return element;
}

HtmlElement shape(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    const Shape& shape = node.shape;
    // A line is drawn as the top border of its box and returns early, so radius and fill play no
    // part. Any dash pattern that is not empty selects the browser's own dashed style; its lengths
    // are not passed on.
    if (shape.kind == ShapeKind::line) {
        element.classes = "shape line";
        if (shape.stroke)
            element.style = "border-top:" + px(shape.stroke->lineWidth) +
                            (shape.stroke->dash.empty() ? " solid " : " dashed ") +
                            writer.color(shape.stroke->color) + ";";
        return element;
    }
    element.classes = "shape";
    element.style = "border-radius:" + css::borderRadius(shape) + ";";
    if (shape.fill)
        element.style += "background:" + writer.color(*shape.fill) + ";";
    // A shape given neither fill nor stroke is filled with the foreground colour, as on the phone.
    else if (!shape.stroke)
        element.style += "background:currentColor;";
    // An inset shadow lies within the box and follows its rounded corners, so the stroke takes no
    // room in the layout and does not change the shape's size.
    if (shape.stroke)
        element.style += "box-shadow:inset 0 0 0 " + px(shape.stroke->lineWidth) + " " +
                         writer.color(shape.stroke->color) + ";";
    return element;
}

HtmlElement progress(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    // What counts is whether a value is present, not its size: a progress of 0 is still a bar, and
    // only a missing one gets the spin class.
    element.classes = details.progress ? "pr" : "pr spin";
    // With a maximum of 1 the value is a fraction, so 0.25 fills a quarter of the bar.
    if (details.progress)
        element.inner =
            "<progress max=\"1\"" + htmlAttribute("value", css::number(*details.progress)) + "></progress>";
    return element;
}

} // namespace

// First step of node(), which then applies modifiers and attributes to the result. Stacks,
// scrollers and grids call back into children(), so their whole subtree is written before this
// returns. With no default case, a compiler that checks enum switches can point out a kind that
// was forgotten.
HtmlElement HtmlNodeWriter::element(const Node& node) {
    switch (node.kind) {
    case NodeKind::vstack:
    case NodeKind::hstack:
        return stack(*this, node);
    case NodeKind::zstack:
        return zstack(*this, node);
    case NodeKind::spacer:
        return spacer(node);
    case NodeKind::scrollView:
        return scrollView(*this, node);
    case NodeKind::lazyGrid:
        return lazyGrid(*this, node);
    case NodeKind::text:
        return text(node);
    case NodeKind::label:
        return label(node);
    case NodeKind::symbol:
        return symbol(node);
    case NodeKind::image:
        return image(node);
    case NodeKind::shape:
        return shape(*this, node);
    case NodeKind::progress:
        return progress(node);
    case NodeKind::button:
        return buttonElement(*this, node);
    case NodeKind::link:
        return linkElement(*this, node);
    case NodeKind::photoPicker:
        return photoPickerElement(*this, node);
    case NodeKind::toggle:
        return toggleElement(node);
    case NodeKind::textField:
    case NodeKind::textEditor:
        return textInputElement(node);
    case NodeKind::picker:
        return pickerElement(node);
    case NodeKind::datePicker:
        return datePickerElement(node);
    case NodeKind::list:
    case NodeKind::form:
        return listElement(*this, node);
    case NodeKind::section:
        return sectionElement(*this, node);
    case NodeKind::contentUnavailable:
        return contentUnavailableElement(*this, node);
    case NodeKind::lazyRows:
        return rowsToComeElement(node);
    case NodeKind::tabView:
        return tabViewElement(*this, node);
    case NodeKind::navigationStack:
        return navigationStackElement(*this, node);
    case NodeKind::component:
        break;
    }
    // A component ends here as a bare div with no class, and its children are not written.
    return {};
}

} // namespace platform::ui
