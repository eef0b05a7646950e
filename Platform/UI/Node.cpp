/*
 * Builds up view tree nodes through chained calls on temporaries and reads their text back. Each
 * call changes the node in place and returns it by move, so a chain passes one value along without
 * copying its children. Layout and drawing calls append to the modifier list, text and
 * accessibility calls write the node's own fields, and rarer settings go through a details box
 * allocated on the first edit. Calls differ on repeats: some append, some overwrite, and the font
 * and foreground color keep the first value.
 */
#include "Platform/UI/Node.h"

namespace platform::ui {

// The pointer has a single owner, so a copy clones the details, and editing one node's details
// leaves the other's unchanged. An empty box copies as empty and allocates nothing.
NodeDetailsBox::NodeDetailsBox(const NodeDetailsBox& other)
    : details_(other.details_ ? std::make_unique<NodeDetails>(*other.details_) : nullptr) {}

NodeDetailsBox& NodeDetailsBox::operator=(const NodeDetailsBox& other) {
    if (this != &other)
        details_ = other.details_ ? std::make_unique<NodeDetails>(*other.details_) : nullptr;
    return *this;
}

// Defined where Node is complete: the details hold toolbar items with vectors of nodes, which are
// destroyed along with them.
NodeDetailsBox::~NodeDetailsBox() = default;

const NodeDetails& NodeDetailsBox::read() const {
    // One default object serves all empty boxes, so reading allocates no details. A reference
    // taken while the box is empty keeps showing the defaults after a later edit() creates the
    // details.
    static const NodeDetails none;
    return details_ ? *details_ : none;
}

NodeDetails& NodeDetailsBox::edit() {
    if (!details_)
        details_ = std::make_unique<NodeDetails>();
    return *details_;
}

Node Node::padding(double all) && {
    return std::move(*this).padding(EdgeInsets::all(all));
}
// Repeated calls stay separate entries: padding(4) then padding(8) leaves two modifiers, not one
// of 8.
Node Node::padding(EdgeInsets insets) && {
    modifiers.emplace_back(PaddingModifier{insets});
    return std::move(*this);
}
Node Node::frame(Frame value) && {
    modifiers.emplace_back(FrameModifier{value});
    return std::move(*this);
}
Node Node::frame(double width, double height) && {
    Frame value;
    value.width = width;
    value.height = height;
    return std::move(*this).frame(value);
}
// Only the maximum width is set; the height and the fixed width stay empty.
Node Node::maxWidth(Alignment alignment) && {
    Frame value;
    value.maxWidth = infinity;
    value.alignment = alignment;
    return std::move(*this).frame(value);
}
Node Node::offset(double x, double y) && {
    modifiers.emplace_back(OffsetModifier{x, y});
    return std::move(*this);
}
// The list is filled with push_back because braces around the layer would copy the node, children
// included, instead of moving it.
Node Node::background(Node layer, Alignment alignment) && {
    LayerModifier modifier{false, alignment, {}};
    modifier.layer.push_back(std::move(layer));
    modifiers.emplace_back(std::move(modifier));
    return std::move(*this);
}
Node Node::background(Color color) && {
    Node fill;
    fill.kind = NodeKind::shape;
    fill.shape = Shape::rectangle().filled(color);
    return std::move(*this).background(std::move(fill));
}
Node Node::overlay(Node layer, Alignment alignment) && {
    LayerModifier modifier{true, alignment, {}};
    modifier.layer.push_back(std::move(layer));
    modifiers.emplace_back(std::move(modifier));
    return std::move(*this);
}
Node Node::opacity(double value) && {
    modifiers.emplace_back(OpacityModifier{value});
    return std::move(*this);
}
Node Node::shadow(Color color, double radius, double x, double y) && {
    modifiers.emplace_back(ShadowModifier{color, radius, x, y});
    return std::move(*this);
}
Node Node::clip(Shape value) && {
    modifiers.emplace_back(ClipModifier{value});
    return std::move(*this);
}
Node Node::cornerRadius(double radius) && {
    return std::move(*this).clip(Shape::roundedRectangle(radius));
}

// The first font wins: after fontStyle(a).fontStyle(b) the node keeps a, so a view's own choice
// outlasts one its caller adds later.
Node Node::fontStyle(Font value) && {
    if (!font)
        font = value;
    return std::move(*this);
}
Node Node::foregroundColor(Color color) && {
    if (!foreground)
        foreground = color;
    return std::move(*this);
}
Node Node::lineLimitTo(int lines) && {
    lineLimit = lines;
    return std::move(*this);
}
Node Node::minimumScale(double factor) && {
    minimumScaleFactor = factor;
    return std::move(*this);
}
Node Node::textSelectable() && {
    selectable = true;
    return std::move(*this);
}
// Once true it stays true: disabledIf(true).disabledIf(false) leaves the node disabled.
Node Node::disabledIf(bool value) && {
    disabled = disabled || value;
    return std::move(*this);
}
Node Node::hitTesting(bool enabled) && {
    allowsHitTesting = enabled;
    return std::move(*this);
}
Node Node::identified(std::string value) && {
    id = std::move(value);
    return std::move(*this);
}
Node Node::accessibilityIdentifier(std::string value) && {
    accessibility.identifier = std::move(value);
    return std::move(*this);
}
Node Node::accessibilityLabel(std::string value) && {
    accessibility.label = std::move(value);
    return std::move(*this);
}
Node Node::accessibilityValue(std::string value) && {
    accessibility.value = std::move(value);
    return std::move(*this);
}
Node Node::accessibilitySelected(bool value) && {
    accessibility.isSelected = value;
    return std::move(*this);
}
Node Node::accessibilityHeader() && {
    accessibility.isHeader = true;
    return std::move(*this);
}
Node Node::accessibilityHidden(bool value) && {
    accessibility.hidden = value;
    return std::move(*this);
}
Node Node::accessibilityCombined() && {
    accessibility.combinesChildren = true;
    return std::move(*this);
}
Node Node::accessibilityAction(std::string name, std::function<void()> handler) && {
    accessibility.actions.push_back({std::move(name), std::move(handler)});
    return std::move(*this);
}
Node Node::onAppearDo(std::function<void()> handler) && {
    editDetails().onAppear = std::move(handler);
    return std::move(*this);
}
Node Node::onDisappearDo(std::function<void()> handler) && {
    editDetails().onDisappear = std::move(handler);
    return std::move(*this);
}
Node Node::onGeometryChangeDo(std::function<void(Size)> handler) && {
    // An empty handler is dropped before editDetails(), since calling an empty std::function
    // throws and the details would be allocated for nothing.
    if (!handler)
        return std::move(*this);
    // Each observer hears the size: one the view set on itself and one its caller adds.
    auto& observer = editDetails().onGeometryChange;
    // The old observer is moved into the new closure before the assignment replaces it. A third
    // handler wraps the pair again, so a, b and c are called in the order they were added.
    if (observer)
        observer = [first = std::move(observer), second = std::move(handler)](Size size) {
            first(size);
            second(size);
        };
    else
        observer = std::move(handler);
    return std::move(*this);
}
Node Node::onTap(std::function<void()> handler) && {
    editDetails().onTapGesture = std::move(handler);
    return std::move(*this);
}
Node Node::onDrag(DragGesture gesture) && {
    editDetails().drag = std::move(gesture);
    return std::move(*this);
}
Node Node::swipeActionsOn(std::vector<SwipeAction> actions) && {
    editDetails().swipeActions = std::move(actions);
    return std::move(*this);
}
Node Node::refreshable(std::function<void()> handler) && {
    editDetails().refresh = std::move(handler);
    return std::move(*this);
}
Node Node::listStyled(ListStyle value) && {
    editDetails().listStyle = value;
    return std::move(*this);
}
Node Node::buttonStyled(ButtonStyleKind value) && {
    buttonStyle = value;
    return std::move(*this);
}
// Kind and builder are set together; a later buttonStyled(kind) changes the kind and leaves the
// builder stored.
Node Node::buttonStyled(ButtonStyle style) && {
    buttonStyle = ButtonStyleKind::custom;
    editDetails().customButtonStyle = std::move(style);
    return std::move(*this);
}
Node Node::present(Presentation presentation) && {
    editDetails().presentations.push_back(std::move(presentation));
    return std::move(*this);
}
Node Node::navigationTitled(std::string title, TitleDisplayMode mode) && {
    editDetails().navigationTitle = std::move(title);
    editDetails().titleDisplayMode = mode;
    return std::move(*this);
}
Node Node::navigationBarHiddenIf(bool value) && {
    editDetails().navigationBarHidden = value;
    return std::move(*this);
}
Node Node::listRowStyled(ListRowStyle style) && {
    editDetails().listRow = style;
    return std::move(*this);
}
Node Node::toolbarItem(ToolbarPlacement placement, Node content) && {
    ToolbarItem item{placement, {}};
    item.content.push_back(std::move(content));
    editDetails().toolbar.push_back(std::move(item));
    return std::move(*this);
}
Node Node::tab(TabItem item) && {
    editDetails().tabItem = std::move(item);
    return std::move(*this);
}
Node Node::interactiveDismissDisabledIf(bool value) && {
    editDetails().interactiveDismissDisabled = value;
    return std::move(*this);
}
// An absent target clears one set earlier in the chain.
Node Node::scrolledTo(std::optional<ScrollTarget> target) && {
    editDetails().scrollTarget = std::move(target);
    return std::move(*this);
}

// Walks the tree depth first through children only; nodes in background or overlay layers and in
// toolbar items are not visited.
std::string Node::readableText() const {
    if (kind == NodeKind::text)
        return text;
    // Only these kinds put their own text ahead of their children's; the rest start empty. A label
    // "Photos" with a text child "12" gives "Photos 12", and a child that reads as empty adds no
    // stray space.
    std::string joined = kind == NodeKind::label || kind == NodeKind::toggle || kind == NodeKind::picker ||
                                 kind == NodeKind::contentUnavailable
                             ? text
                             : std::string();
    for (const auto& child : children) {
        const std::string part = child.readableText();
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += part;
    }
    return joined;
}

} // namespace platform::ui
