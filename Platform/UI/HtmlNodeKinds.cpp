// The element of each node kind, before its modifiers: layout, content,
// controls and containers.

#include "Platform/UI/CssValues.h"
#include "Platform/UI/HtmlNodeWriter.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/PictureStore.h"
#include "Platform/UI/SymbolLibrary.h"

#include <cstdio>

namespace platform::ui {
namespace {

using css::flexAlignment;
using css::px;

std::string escape(std::string_view text) {
    return HtmlRenderer::escape(text);
}
std::string titleSpan(const std::string& title) {
    return "<span class=\"t\">" + escape(title) + "</span>";
}
std::string symbolSpan(const std::string& symbol) {
    return "<span class=\"sy\">" + symbolSvg(symbol) + "</span>";
}
const char* disabledFlag(const Node& node) {
    return node.disabled ? " disabled" : "";
}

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
    element.style =
        "gap:" + px(node.spacing.value_or(8)) + ";align-items:" +
        (vertical ? flexAlignment(node.alignment.horizontal) : flexAlignment(node.alignment.vertical)) + ";";
    element.inner = writer.children(node);
    return element;
}

HtmlElement zstack(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "z";
    element.style = std::string("justify-items:") + flexAlignment(node.alignment.horizontal) +
                    ";align-items:" + flexAlignment(node.alignment.vertical) + ";";
    element.inner = writer.children(node);
    return element;
}

HtmlElement spacer(const Node& node) {
    HtmlElement element;
    element.classes = "sp";
    if (node.minLength)
        element.style = "--sp:" + px(*node.minLength) + ";";
    return element;
}

HtmlElement scrollView(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = node.axis == Axis::vertical ? "sc sc-v gw" : "sc sc-h gw";
    if (const auto& target = node.scrollTarget)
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
    HtmlElement element;
    element.classes = "g gw";
    std::string columns;
    for (const auto& column : node.columns)
        columns += "minmax(" + px(column.minimum) + ",1fr) ";
    const double columnGap = node.columns.empty() ? 8 : node.columns.front().spacing;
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
    if (node.lineLimit == 1)
        element.classes += " one";
    else if (node.lineLimit)
        element.style = "-webkit-line-clamp:" + std::to_string(*node.lineLimit) + ";";
    if (node.selectable)
        element.classes += " sel";
    element.inner = escape(node.text);
    return element;
}

HtmlElement label(const Node& node) {
    HtmlElement element;
    element.tag = "span";
    element.classes = "lb";
    element.inner = symbolSpan(node.symbol) + titleSpan(node.text);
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
    HtmlElement element;
    element.tag = "img";
    element.classes = "im";
    element.holdsLayers = false;
    // By name: the page stays small and the browser fetches each picture once.
    if (const std::string hash = node.imageData ? PictureStore::shared().add(*node.imageData) : "";
        !hash.empty())
        element.attributes = htmlAttribute("data-picture", hash);
    element.attributes += " alt=\"\"";
    return element;
}

HtmlElement shape(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    const Shape& shape = node.shape;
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
    if (shape.stroke)
        element.style += "box-shadow:inset 0 0 0 " + px(shape.stroke->lineWidth) + " " +
                         writer.color(shape.stroke->color) + ";";
    return element;
}

HtmlElement progress(const Node& node) {
    HtmlElement element;
    element.classes = node.progress ? "pr" : "pr spin";
    if (node.progress)
        element.inner =
            "<progress max=\"1\"" + htmlAttribute("value", css::number(*node.progress)) + "></progress>";
    return element;
}

// --- controls

HtmlElement button(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.tag = "button";
    static const char* styles[] = {"auto", "plain", "bordered", "prominent", "borderless", "custom"};
    element.classes = std::string("b b-") + styles[static_cast<int>(node.buttonStyle)];
    if (node.role == ButtonRole::destructive)
        element.classes += " destructive";
    element.attributes = htmlAttribute("data-tap", node.path) + disabledFlag(node);
    element.inner = writer.children(node);
    return element;
}

HtmlElement toggle(const Node& node) {
    HtmlElement element;
    element.tag = "label";
    element.classes = "tg";
    element.inner = titleSpan(node.text) + "<input type=\"checkbox\"" +
                    htmlAttribute("data-toggle", node.path) +
                    (node.isOn && node.isOn.get() ? " checked" : "") + disabledFlag(node) + ">";
    return element;
}

HtmlElement textInput(const Node& node) {
    HtmlElement element;
    const std::string value = node.textValue ? node.textValue.get() : std::string();
    element.holdsLayers = false;
    const std::string common =
        htmlAttribute("data-input", node.path) + htmlAttribute("placeholder", node.placeholder) +
        (node.focus ? htmlAttribute("data-focus", node.path) : "") + disabledFlag(node);
    if (node.kind == NodeKind::textField) {
        element.tag = "input";
        element.classes = "tf";
        element.attributes = " type=\"text\"" + common + htmlAttribute("value", value);
    } else {
        element.tag = "textarea";
        element.classes = "te";
        element.attributes = common;
        element.inner = escape(value);
    }
    return element;
}

HtmlElement picker(const Node& node) {
    HtmlElement element;
    const std::string selected = node.selection ? node.selection.get() : std::string();
    if (node.pickerStyle == PickerStyle::segmented) {
        element.classes = "seg";
        element.attributes = " role=\"radiogroup\"" + htmlAttribute("aria-label", node.text);
        for (const auto& option : node.options)
            element.inner += "<button class=\"b seg-o\"" + htmlAttribute("data-select", node.path) +
                             htmlAttribute("data-value", option.tag) +
                             (option.tag == selected ? " aria-checked=\"true\"" : " aria-checked=\"false\"") +
                             disabledFlag(node) + ">" + escape(option.title) + "</button>";
        return element;
    }
    element.tag = "label";
    element.classes = "pk";
    std::string options;
    for (const auto& option : node.options)
        options += "<option" + htmlAttribute("value", option.tag) +
                   (option.tag == selected ? " selected" : "") + ">" + escape(option.title) + "</option>";
    element.inner = titleSpan(node.text) + "<select" + htmlAttribute("data-select", node.path) +
                    disabledFlag(node) + ">" + options + "</select>";
    return element;
}

std::string dateInputValue(const Node& node) {
    if (!node.calendar || !node.date)
        return {};
    const auto c = node.calendar->components(node.date.get());
    char day[16], time[8];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", c.year, c.month, c.day);
    std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
    switch (node.dateComponents) {
    case DatePickerComponents::date:
        return day;
    case DatePickerComponents::hourAndMinute:
        return time;
    case DatePickerComponents::dateAndHourMinute:
        return std::string(day) + "T" + time;
    }
    return day;
}

HtmlElement datePicker(const Node& node) {
    HtmlElement element;
    static const char* types[] = {"date", "time", "datetime-local"};
    element.tag = "label";
    element.classes = "dp";
    element.inner = titleSpan(node.text) + "<input type=\"" + types[static_cast<int>(node.dateComponents)] +
                    "\"" + htmlAttribute("data-date", node.path) +
                    htmlAttribute("value", dateInputValue(node)) + disabledFlag(node) + ">";
    return element;
}

// --- containers

HtmlElement list(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = node.kind == NodeKind::list ? "ls" : "ls fm";
    if (node.refresh)
        element.inner = "<button class=\"b refresh\"" + htmlAttribute("data-refresh", node.path) +
                        " aria-label=\"Refresh\">" + symbolSvg("arrow.clockwise") + "</button>";
    element.inner += writer.children(node);
    return element;
}

HtmlElement section(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.tag = "section";
    element.classes = "sec";
    if (!node.text.empty())
        element.inner = "<h3 class=\"sech\">" + escape(node.text) + "</h3>";
    element.inner += "<div class=\"secb\">" + writer.children(node) + "</div>";
    return element;
}

HtmlElement contentUnavailable(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "cu";
    element.inner =
        symbolSpan(node.symbol) + "<h2 class=\"cut\">" + escape(node.text) + "</h2>" + writer.children(node);
    return element;
}

HtmlElement tabView(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "tabs";
    const std::string selected = node.selection ? node.selection.get() : std::string();
    std::string content, bar;
    for (const auto& tab : node.children) {
        if (!tab.tabItem)
            continue;
        const TabItem& item = *tab.tabItem;
        const bool isSelected = item.tag == selected;
        if (isSelected)
            content = writer.node(tab);
        bar += "<button class=\"b tab\"" + htmlAttribute("data-select", node.path) +
               htmlAttribute("data-value", item.tag) + (isSelected ? " aria-selected=\"true\"" : "") + ">" +
               symbolSpan(item.symbol) + titleSpan(item.title) +
               (item.badge ? "<span class=\"badge\">" + escape(*item.badge) + "</span>" : "") + "</button>";
    }
    element.inner = "<div class=\"tabc\">" + content + "</div><nav class=\"tabbar\">" + bar + "</nav>";
    return element;
}

HtmlElement navigationStack(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "nav";
    std::string placed[4]; // by ToolbarPlacement
    for (const auto& item : node.toolbar)
        for (const auto& content : item.content)
            placed[static_cast<int>(item.placement)] += writer.node(content);
    const std::string& principal = placed[static_cast<int>(ToolbarPlacement::principal)];
    const std::string& bottom = placed[static_cast<int>(ToolbarPlacement::bottomBar)];
    const std::string title = node.navigationTitle ? escape(*node.navigationTitle) : std::string();
    const bool large = node.titleDisplayMode != TitleDisplayMode::inlineTitle;
    element.inner = "<header class=\"navbar\"><div class=\"nl\">" +
                    placed[static_cast<int>(ToolbarPlacement::topBarLeading)] + "</div><h1 class=\"nt" +
                    (large ? " large" : "") + "\">" + (principal.empty() ? title : principal) +
                    "</h1><div class=\"nr\">" + placed[static_cast<int>(ToolbarPlacement::topBarTrailing)] +
                    "</div></header><div class=\"navc\">" + writer.children(node) + "</div>" +
                    (bottom.empty() ? "" : "<footer class=\"navb\">" + bottom + "</footer>");
    return element;
}

} // namespace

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
        return button(*this, node);
    case NodeKind::toggle:
        return toggle(node);
    case NodeKind::textField:
    case NodeKind::textEditor:
        return textInput(node);
    case NodeKind::picker:
        return picker(node);
    case NodeKind::datePicker:
        return datePicker(node);
    case NodeKind::list:
    case NodeKind::form:
        return list(*this, node);
    case NodeKind::section:
        return section(*this, node);
    case NodeKind::contentUnavailable:
        return contentUnavailable(*this, node);
    case NodeKind::tabView:
        return tabView(*this, node);
    case NodeKind::navigationStack:
        return navigationStack(*this, node);
    case NodeKind::component:
        break;
    }
    return {};
}

} // namespace platform::ui
