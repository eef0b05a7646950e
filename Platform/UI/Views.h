#pragma once

#include "Platform/UI/Node.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace platform::ui {

// Building blocks of view trees.
Node vstack(std::vector<Node> children, HorizontalAlignment alignment = HorizontalAlignment::center,
            std::optional<double> spacing = {});
Node hstack(std::vector<Node> children, VerticalAlignment alignment = VerticalAlignment::center,
            std::optional<double> spacing = {});
Node zstack(std::vector<Node> children, Alignment alignment = Alignment::center());
Node spacer(std::optional<double> minLength = {});
Node text(std::string content);
Node label(std::string title, std::string symbol);
Node symbolImage(std::string name);
Node image(platform::Data data);
Node shape(Shape value);
Node button(std::string title, std::function<void()> action, ButtonRole role = ButtonRole::none);
Node button(Node label, std::function<void()> action, ButtonRole role = ButtonRole::none);
// Opens the destination through the environment's open-URL action when tapped.
Node link(Node label, platform::Url destination);
// Pushes the destination's page over this one when tapped; the page has a
// back button, and going back drops its state. Built afresh on every render
// while it is shown.
Node navigationLink(Node label, std::function<Node()> destination);
Node toggle(std::string title, Binding<bool> isOn);
Node textField(std::string placeholder, Binding<std::string> value, Binding<bool> focus = {});
// A text editor that grows with its text.
Node textEditor(std::string placeholder, Binding<std::string> value, Binding<bool> focus = {});
Node picker(std::string title, Binding<std::string> selection, std::vector<PickerOption> options,
            PickerStyle style = PickerStyle::menu);
Node datePicker(std::string title, Binding<platform::Date> date, DatePickerComponents components,
                platform::Calendar calendar);
// A date picker that accepts no date after the latest one: a later pick becomes the latest.
Node datePicker(std::string title, Binding<platform::Date> date, DatePickerComponents components,
                platform::Calendar calendar, platform::Date latest);
Node progressView(std::optional<double> fraction = {});
Node scrollView(Node content, Axis axis = Axis::vertical);
Node lazyVGrid(std::vector<GridItem> columns, std::vector<Node> cells, std::optional<double> rowSpacing = {});
Node list(std::vector<Node> rows);
Node section(std::string header, std::vector<Node> rows);
Node form(std::vector<Node> sections);
// A button that offers the text in the share panel (ShareSheetAction).
Node shareLink(Node label, std::string text);
// A capsule "Paste" button that reads the clipboard only when tapped and
// hands over its plain text, on the main actor.
Node pasteButton(std::function<void(std::vector<std::string>)> onItems);
Node contentUnavailable(std::string title, std::string symbol, std::string description);
// Tabs are children carrying a tab item; the selection holds the shown tab's tag.
Node tabView(Binding<std::string> selection, std::vector<Node> tabs);
// A button that lets the person pick one JPEG or PNG photo, which becomes the selection.
Node photosPicker(Node label, Binding<std::optional<PhotoPickerItem>> selection);
// Shows the title and toolbar items that its content declares.
Node navigationStack(Node root);

// A sheet bound to a flag.
Presentation sheet(Binding<bool> isPresented, std::function<Node()> content,
                   std::function<void()> onDismiss = {});
// A sheet bound to an optional item; the key tells one item from another.
template <class Item>
Presentation sheet(Binding<std::optional<Item>> item, std::function<std::string(const Item&)> keyOf,
                   std::function<Node(const Item&)> content, std::function<void()> onDismiss = {}) {
    Presentation presentation;
    const std::optional<Item> current = item.get();
    presentation.isActive = current.has_value();
    if (current) {
        presentation.itemKey = keyOf(*current);
        presentation.content = [content, value = *current] { return content(value); };
    }
    presentation.clear = [item] { item.set(std::nullopt); };
    presentation.onDismiss = std::move(onDismiss);
    return presentation;
}
Presentation alert(std::string title, Binding<bool> isPresented, std::vector<AlertButton> buttons,
                   std::string message = {});

// A view type with `Node body(ViewContext&) const` becomes a node with its own
// state, keyed by where it sits in the tree.
template <class View> Node view(View value) {
    Node node;
    node.kind = NodeKind::component;
    node.component = std::make_shared<const Component>(
        Component{typeid(View).name(),
                  [value = std::move(value)](ViewContext& context) { return value.body(context); }});
    return node;
}

// One node per element, each identified by the element's id.
template <class Element, class IdOf, class Build>
std::vector<Node> forEach(const std::vector<Element>& elements, IdOf idOf, Build build) {
    std::vector<Node> nodes;
    nodes.reserve(elements.size());
    for (const auto& element : elements)
        nodes.push_back(build(element).identified(idOf(element)));
    return nodes;
}

// Like forEach, but lazy as the platform's lists are: among the children of a
// list, section or stack inside a list or scroll view, it stands for one
// identified row per element, and the runtime builds only the rows in and
// near view, the rest as the person scrolls. The builder runs later, during
// the render, so it captures what it uses by value. Outside any list or scroll
// view nothing scrolls, and every row is built.
template <class Element, class IdOf, class Build>
Node lazyForEach(std::vector<Element> elements, IdOf idOf, Build build) {
    const auto shared = std::make_shared<const std::vector<Element>>(std::move(elements));
    Node node;
    node.kind = NodeKind::lazyRows;
    node.editDetails().lazyRows = std::make_shared<const LazyRows>(LazyRows{
        shared->size(), [shared, idOf](std::size_t index) { return std::string(idOf((*shared)[index])); },
        [shared, build](std::size_t index) { return Node(build((*shared)[index])); }});
    return node;
}

// The nodes in order, each moved in: a braced list would copy every subtree.
template <class... Parts> std::vector<Node> nodes(Parts&&... parts) {
    std::vector<Node> list;
    list.reserve(sizeof...(parts));
    (list.push_back(std::forward<Parts>(parts)), ...);
    return list;
}

// Runs the change; the browser front animates what it changes.
template <class Body> void withAnimation(Body body) {
    body();
}

} // namespace platform::ui
