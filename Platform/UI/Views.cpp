/*
 * Builds the plain Node trees and Presentation values that describe a screen. Each builder takes
 * its arguments by value, moves them into a fresh node of the right kind and returns it, so calls
 * nest from the leaves up and a parent owns its children. Common values sit on the node itself,
 * while those that few kinds need go through editDetails(). Actions, page builders and sheet
 * contents are only stored here, not run. Bindings are stored too, except that sheet and alert
 * read theirs at once to decide whether they are active.
 */
#include "Platform/UI/Views.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Fields that a builder does not set keep Node's defaults, so each builder writes only what its
// kind uses.
Node make(NodeKind kind) {
    Node node;
    node.kind = kind;
    return node;
}

} // namespace

// Sets only the horizontal half of the alignment, as hstack sets only the vertical half; the other
// half keeps its default. An empty spacing is passed on as unset, which is not the same as a
// spacing of 0.
Node vstack(std::vector<Node> children, HorizontalAlignment alignment, std::optional<double> spacing) {
    Node node = make(NodeKind::vstack);
    node.children = std::move(children);
    node.alignment.horizontal = alignment;
    node.spacing = spacing;
    return node;
}

Node hstack(std::vector<Node> children, VerticalAlignment alignment, std::optional<double> spacing) {
    Node node = make(NodeKind::hstack);
    node.children = std::move(children);
    node.alignment.vertical = alignment;
    node.spacing = spacing;
    return node;
}

Node zstack(std::vector<Node> children, Alignment alignment) {
    Node node = make(NodeKind::zstack);
    node.children = std::move(children);
    node.alignment = alignment;
    return node;
}

Node spacer(std::optional<double> minLength) {
    Node node = make(NodeKind::spacer);
    node.editDetails().minLength = minLength;
    return node;
}

Node text(std::string content) {
    Node node = make(NodeKind::text);
    node.text = std::move(content);
    return node;
}

Node label(std::string title, std::string symbol) {
    Node node = make(NodeKind::label);
    node.text = std::move(title);
    node.symbol = std::move(symbol);
    return node;
}

Node symbolImage(std::string name) {
    Node node = make(NodeKind::symbol);
    node.symbol = std::move(name);
    return node;
}

Node image(platform::Data data) {
    Node node = make(NodeKind::image);
    // The bytes are moved into a shared constant object, so copies of the node can point at the
    // same data instead of duplicating it.
    node.editDetails().imageData = std::make_shared<const platform::Data>(std::move(data));
    return node;
}

Node shape(Shape value) {
    Node node = make(NodeKind::shape);
    node.shape = std::move(value);
    return node;
}

// Wraps the title in a text node and hands over to the overload below, so both forms yield a
// button whose label is its single child.
Node button(std::string title, std::function<void()> action, ButtonRole role) {
    return button(text(std::move(title)), std::move(action), role);
}

Node button(Node labelNode, std::function<void()> action, ButtonRole role) {
    Node node = make(NodeKind::button);
    node.children.push_back(std::move(labelNode));
    node.action = std::move(action);
    node.role = role;
    return node;
}

Node photosPicker(Node labelNode, Binding<std::optional<PhotoPickerItem>> selection) {
    Node node = make(NodeKind::photoPicker);
    node.children.push_back(std::move(labelNode));
    node.editDetails().photoSelection = std::move(selection);
    return node;
}

Node link(Node labelNode, platform::Url destination) {
    Node node = make(NodeKind::link);
    node.children.push_back(std::move(labelNode));
    node.editDetails().destination = std::move(destination);
    return node;
}

// The node has the button kind but gets no action; a filled pushedPage is what sets it apart from
// an ordinary button. The destination is kept as a function, so building the link does not build
// the page.
Node navigationLink(Node labelNode, std::function<Node()> destination) {
    Node node = make(NodeKind::button);
    node.children.push_back(std::move(labelNode));
    node.editDetails().pushedPage = std::move(destination);
    return node;
}

Node toggle(std::string title, Binding<bool> isOn) {
    Node node = make(NodeKind::toggle);
    node.text = std::move(title);
    node.editDetails().isOn = std::move(isOn);
    return node;
}

Node textField(std::string placeholder, Binding<std::string> value, Binding<bool> focus) {
    Node node = make(NodeKind::textField);
    node.editDetails().placeholder = std::move(placeholder);
    node.editDetails().textValue = std::move(value);
    node.editDetails().focus = std::move(focus);
    return node;
}

// Builds a text field and then changes its kind, so whatever textField fills in applies to the
// editor as well.
Node textEditor(std::string placeholder, Binding<std::string> value, Binding<bool> focus) {
    Node node = textField(std::move(placeholder), std::move(value), std::move(focus));
    node.kind = NodeKind::textEditor;
    return node;
}

Node picker(std::string title, Binding<std::string> selection, std::vector<PickerOption> options,
            PickerStyle style) {
    Node node = make(NodeKind::picker);
    node.text = std::move(title);
    node.editDetails().selection = std::move(selection);
    node.editDetails().options = std::move(options);
    node.editDetails().pickerStyle = style;
    return node;
}

Node datePicker(std::string title, Binding<platform::Date> date, DatePickerComponents components,
                platform::Calendar calendar) {
    Node node = make(NodeKind::datePicker);
    node.text = std::move(title);
    node.editDetails().date = std::move(date);
    node.editDetails().dateComponents = components;
    node.editDetails().calendar = std::make_shared<const platform::Calendar>(std::move(calendar));
    return node;
}

// Limits what is written, not what is read: with a latest of 10 March, choosing 12 March stores 10
// March and choosing 8 March stores 8 March. A stored date already past the limit is still
// returned unchanged until something is set.
Node datePicker(std::string title, Binding<platform::Date> date, DatePickerComponents components,
                platform::Calendar calendar, platform::Date latest) {
    // Both lambdas hold their own copies of the binding and the limit, because they are called
    // after this function has returned.
    Binding<platform::Date> clamped(
        [date] { return date.get(); },
        [date, latest](platform::Date value) { date.set(std::min(value, latest)); });
    Node node = datePicker(std::move(title), std::move(clamped), components, std::move(calendar));
    // Kept on the node as well, since the clamping binding does not reveal its limit.
    node.editDetails().latestDate = latest;
    return node;
}

Node progressView(std::optional<double> fraction) {
    Node node = make(NodeKind::progress);
    node.editDetails().progress = fraction;
    return node;
}

Node scrollView(Node content, Axis axis) {
    Node node = make(NodeKind::scrollView);
    node.children.push_back(std::move(content));
    node.axis = axis;
    return node;
}

// The cells arrive as finished nodes, and the spacing stored on the node is the one between rows.
Node lazyVGrid(std::vector<GridItem> columns, std::vector<Node> cells, std::optional<double> rowSpacing) {
    Node node = make(NodeKind::lazyGrid);
    node.editDetails().columns = std::move(columns);
    node.children = std::move(cells);
    node.spacing = rowSpacing;
    return node;
}

Node list(std::vector<Node> rows) {
    Node node = make(NodeKind::list);
    node.children = std::move(rows);
    return node;
}

Node section(std::string header, std::vector<Node> rows) {
    Node node = make(NodeKind::section);
    node.text = std::move(header);
    node.children = std::move(rows);
    return node;
}

Node form(std::vector<Node> sections) {
    Node node = make(NodeKind::form);
    node.children = std::move(sections);
    return node;
}

Node contentUnavailable(std::string title, std::string symbol, std::string description) {
    Node node = make(NodeKind::contentUnavailable);
    node.text = std::move(title);
    node.symbol = std::move(symbol);
    // An empty description adds no child, so the node has either no children or exactly one text
    // child.
    if (!description.empty())
        node.children.push_back(platform::ui::text(std::move(description)));
    return node;
}

// Uses the same selection detail as picker, so code that reads it must check the node's kind to
// know which it has.
Node tabView(Binding<std::string> selection, std::vector<Node> tabs) {
    Node node = make(NodeKind::tabView);
    node.editDetails().selection = std::move(selection);
    node.children = std::move(tabs);
    return node;
}

Node navigationStack(Node root) {
    Node node = make(NodeKind::navigationStack);
    node.children.push_back(std::move(root));
    return node;
}

// The binding is read once, here, so isActive is a snapshot: a later change shows only in a
// Presentation built afresh. The content function is stored without being called.
Presentation sheet(Binding<bool> isPresented, std::function<Node()> content,
                   std::function<void()> onDismiss) {
    Presentation presentation;
    presentation.isActive = isPresented.get();
    presentation.content = std::move(content);
    // Captures a copy of the binding so that it can be called later. It only writes false; it does
    // not call onDismiss itself.
    presentation.clear = [isPresented] { isPresented.set(false); };
    presentation.onDismiss = std::move(onDismiss);
    return presentation;
}

// Takes the same snapshot of its binding as sheet, but sets its kind explicitly and leaves content
// and onDismiss at their defaults.
Presentation alert(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                   std::string message) {
    Presentation presentation;
    presentation.kind = Presentation::Kind::alert;
    presentation.isActive = isPresented.get();
    presentation.clear = [isPresented] { isPresented.set(false); };
    presentation.alertTitle = std::move(title);
    presentation.alertMessage = std::move(message);
    // An alert without buttons gets a single OK with the cancel role, so there is something to
    // press. A list with even one button is used as given, with no OK added.
    if (buttons.empty())
        buttons.push_back(AlertButton{"OK", ButtonRole::cancel, {}});
    presentation.alertButtons = std::move(buttons);
    return presentation;
}

} // namespace platform::ui
