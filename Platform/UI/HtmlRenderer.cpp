#include "Platform/UI/HtmlRenderer.h"

#include "Platform/UI/PictureStore.h"
#include "Platform/UI/SymbolLibrary.h"

#include <cstdio>
#include <map>

namespace platform::ui {
namespace {

std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}
std::string px(double value) {
    return number(value) + "px";
}

std::string hex(Rgb rgb) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
    return buffer;
}
std::string triplet(Rgb rgb) {
    return std::to_string(rgb.red) + ' ' + std::to_string(rgb.green) + ' ' + std::to_string(rgb.blue);
}

const char* flexAlignment(HorizontalAlignment alignment) {
    switch (alignment) {
    case HorizontalAlignment::leading:
        return "flex-start";
    case HorizontalAlignment::center:
        return "center";
    case HorizontalAlignment::trailing:
        return "flex-end";
    }
    return "center";
}
const char* flexAlignment(VerticalAlignment alignment) {
    switch (alignment) {
    case VerticalAlignment::top:
        return "flex-start";
    case VerticalAlignment::center:
        return "center";
    case VerticalAlignment::bottom:
        return "flex-end";
    }
    return "center";
}

// Flex placement of a frame's or layer's content; centred is the default in app.css.
std::string placement(const Alignment& alignment) {
    std::string style;
    if (alignment.horizontal != HorizontalAlignment::center)
        style += std::string("justify-content:") + flexAlignment(alignment.horizontal) + ";";
    if (alignment.vertical != VerticalAlignment::center)
        style += std::string("align-items:") + flexAlignment(alignment.vertical) + ";";
    return style;
}

bool drawsNothing(const Node& node) {
    return node.kind == NodeKind::shape && !node.shape.stroke &&
           (!node.shape.fill || node.shape.fill->opacity == 0) && node.modifiers.empty();
}

// One element being built; modifiers that cannot share it wrap it in another.
struct Element {
    std::string tag = "div";
    std::string classes;
    std::string style;
    std::string attributes;
    std::string inner;
    bool holdsLayers = true;
    int rank = 0;

    std::string html() const {
        std::string out = "<" + tag;
        if (!classes.empty())
            out += " class=\"" + classes + "\"";
        if (!style.empty())
            out += " style=\"" + HtmlRenderer::escape(style) + "\"";
        out += attributes + ">";
        if (tag == "input" || tag == "img")
            return out;
        return out + inner + "</" + tag + ">";
    }
};

class Writer {
public:
    std::string color(const Color& value) {
        std::string alpha = value.opacity == 1 ? std::string() : " / " + number(value.opacity);
        if (!value.isDynamic)
            return "rgb(" + triplet(value.light) + alpha + ")";
        const std::string name = "--c-" + hex(value.light) + "-" + hex(value.dark);
        tokens_.emplace(name, value);
        return "rgb(var(" + name + ")" + alpha + ")";
    }

    std::string tokenStyle() const {
        std::string light = ":root{", dark = "@media (prefers-color-scheme: dark){:root{";
        for (const auto& [name, value] : tokens_) {
            light += name + ":" + triplet(value.light) + ";";
            dark += name + ":" + triplet(value.dark) + ";";
        }
        return "<style id=\"tokens\">" + light + "}" + dark + "}}</style>";
    }

    std::string node(const Node& node);
    std::string children(const Node& node) {
        std::string out;
        for (const auto& child : node.children)
            out += this->node(child);
        return out;
    }

private:
    Element core(const Node& node);
    std::string shapeStyle(const Shape& shape);
    void apply(Element& element, const Modifier& modifier);
    static void wrap(Element& element) {
        Element wrapper;
        wrapper.classes = "w";
        wrapper.inner = element.html();
        element = std::move(wrapper);
    }

    std::map<std::string, Color> tokens_;
};

std::string attribute(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + HtmlRenderer::escape(value) + "\"";
}

std::string radius(const Shape& shape) {
    switch (shape.kind) {
    case ShapeKind::circle:
        return "50%";
    case ShapeKind::capsule:
        return "9999px";
    case ShapeKind::roundedRectangle:
        if (shape.radii == CornerRadii::all(shape.radii.topLeading))
            return px(shape.radii.topLeading);
        return px(shape.radii.topLeading) + " " + px(shape.radii.topTrailing) + " " +
               px(shape.radii.bottomTrailing) + " " + px(shape.radii.bottomLeading);
    default:
        return "0";
    }
}

std::string fontStyle(const Font& font) {
    static const char* weights[] = {"400", "500", "600", "700"};
    std::string style =
        "font-size:" + px(font.pointSize()) + ";font-weight:" + weights[static_cast<int>(font.weight)] + ";";
    if (font.design == FontDesign::serif)
        style += "font-family:var(--serif);";
    else if (font.design == FontDesign::monospaced)
        style += "font-family:ui-monospace,monospace;";
    else if (font.design == FontDesign::rounded)
        style += "font-family:ui-rounded,var(--sans);";
    return style;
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

std::string Writer::shapeStyle(const Shape& shape) {
    std::string style;
    if (shape.kind == ShapeKind::line) {
        if (shape.stroke)
            style += "border-top:" + px(shape.stroke->lineWidth) +
                     (shape.stroke->dash.empty() ? " solid " : " dashed ") + color(shape.stroke->color) + ";";
        return style;
    }
    style += "border-radius:" + radius(shape) + ";";
    if (shape.fill)
        style += "background:" + color(*shape.fill) + ";";
    if (shape.stroke)
        style +=
            "box-shadow:inset 0 0 0 " + px(shape.stroke->lineWidth) + " " + color(shape.stroke->color) + ";";
    return style;
}

Element Writer::core(const Node& node) {
    Element element;
    const std::string& path = node.path;
    switch (node.kind) {
    case NodeKind::vstack:
    case NodeKind::hstack: {
        const bool vertical = node.kind == NodeKind::vstack;
        element.classes = vertical ? "v" : "h";
        // A row with a spacer takes the width offered, as it does on the phone.
        if (!vertical)
            for (const auto& child : node.children)
                if (child.kind == NodeKind::spacer)
                    element.classes = "h gw";
        element.style =
            "gap:" + px(node.spacing.value_or(8)) + ";align-items:" +
            (vertical ? flexAlignment(node.alignment.horizontal) : flexAlignment(node.alignment.vertical)) +
            ";";
        element.inner = children(node);
        break;
    }
    case NodeKind::zstack:
        element.classes = "z";
        element.style = std::string("justify-items:") + flexAlignment(node.alignment.horizontal) +
                        ";align-items:" + flexAlignment(node.alignment.vertical) + ";";
        element.inner = children(node);
        break;
    case NodeKind::spacer:
        element.classes = "sp";
        if (node.minLength)
            element.style = "--sp:" + px(*node.minLength) + ";";
        break;
    case NodeKind::text:
        element.tag = "span";
        element.classes = "t";
        if (node.lineLimit == 1)
            element.classes += " one";
        else if (node.lineLimit)
            element.style = "-webkit-line-clamp:" + std::to_string(*node.lineLimit) + ";";
        if (node.selectable)
            element.classes += " sel";
        element.inner = HtmlRenderer::escape(node.text);
        break;
    case NodeKind::label:
        element.tag = "span";
        element.classes = "lb";
        element.inner = "<span class=\"sy\">" + symbolSvg(node.symbol) + "</span><span class=\"t\">" +
                        HtmlRenderer::escape(node.text) + "</span>";
        break;
    case NodeKind::symbol:
        element.tag = "span";
        element.classes = "sy";
        element.attributes = attribute("data-symbol", node.symbol);
        element.inner = symbolSvg(node.symbol);
        break;
    case NodeKind::image:
        element.tag = "img";
        element.classes = "im";
        element.holdsLayers = false;
        // By name: the page stays small and the browser fetches each picture once.
        if (const std::string hash = node.imageData ? PictureStore::shared().add(*node.imageData) : "";
            !hash.empty())
            element.attributes = attribute("data-picture", hash);
        element.attributes += " alt=\"\"";
        break;
    case NodeKind::shape:
        element.classes = node.shape.kind == ShapeKind::line ? "shape line" : "shape";
        element.style = shapeStyle(node.shape);
        break;
    case NodeKind::button: {
        element.tag = "button";
        const char* styles[] = {"auto", "plain", "bordered", "prominent", "borderless", "custom"};
        element.classes = std::string("b b-") + styles[static_cast<int>(node.buttonStyle)];
        if (node.role == ButtonRole::destructive)
            element.classes += " destructive";
        element.attributes = attribute("data-tap", path) + (node.disabled ? " disabled" : "");
        element.inner = children(node);
        break;
    }
    case NodeKind::toggle:
        element.tag = "label";
        element.classes = "tg";
        element.inner = "<span class=\"t\">" + HtmlRenderer::escape(node.text) +
                        "</span><input type=\"checkbox\"" + attribute("data-toggle", path) +
                        (node.isOn && node.isOn.get() ? " checked" : "") +
                        (node.disabled ? " disabled" : "") + ">";
        break;
    case NodeKind::textField:
    case NodeKind::textEditor: {
        const std::string value = node.textValue ? node.textValue.get() : std::string();
        element.holdsLayers = false;
        const std::string common =
            attribute("data-input", path) + attribute("placeholder", node.placeholder) +
            (node.focus ? attribute("data-focus", path) : "") + (node.disabled ? " disabled" : "");
        if (node.kind == NodeKind::textField) {
            element.tag = "input";
            element.classes = "tf";
            element.attributes = " type=\"text\"" + common + attribute("value", value);
        } else {
            element.tag = "textarea";
            element.classes = "te";
            element.attributes = common;
            element.inner = HtmlRenderer::escape(value);
        }
        break;
    }
    case NodeKind::picker: {
        const std::string selected = node.selection ? node.selection.get() : std::string();
        if (node.pickerStyle == PickerStyle::segmented) {
            element.classes = "seg";
            element.attributes = " role=\"radiogroup\"" + attribute("aria-label", node.text);
            for (const auto& option : node.options)
                element.inner +=
                    "<button class=\"b seg-o\"" + attribute("data-select", path) +
                    attribute("data-value", option.tag) +
                    (option.tag == selected ? " aria-checked=\"true\"" : " aria-checked=\"false\"") +
                    (node.disabled ? " disabled" : "") + ">" + HtmlRenderer::escape(option.title) +
                    "</button>";
        } else {
            element.tag = "label";
            element.classes = "pk";
            std::string options;
            for (const auto& option : node.options)
                options += "<option" + attribute("value", option.tag) +
                           (option.tag == selected ? " selected" : "") + ">" +
                           HtmlRenderer::escape(option.title) + "</option>";
            element.inner = "<span class=\"t\">" + HtmlRenderer::escape(node.text) + "</span><select" +
                            attribute("data-select", path) + (node.disabled ? " disabled" : "") + ">" +
                            options + "</select>";
        }
        break;
    }
    case NodeKind::datePicker: {
        const char* types[] = {"date", "time", "datetime-local"};
        element.tag = "label";
        element.classes = "dp";
        element.inner = "<span class=\"t\">" + HtmlRenderer::escape(node.text) + "</span><input type=\"" +
                        types[static_cast<int>(node.dateComponents)] + "\"" + attribute("data-date", path) +
                        attribute("value", dateInputValue(node)) + (node.disabled ? " disabled" : "") + ">";
        break;
    }
    case NodeKind::progress:
        element.classes = node.progress ? "pr" : "pr spin";
        if (node.progress)
            element.inner =
                "<progress max=\"1\"" + attribute("value", number(*node.progress)) + "></progress>";
        break;
    case NodeKind::scrollView:
        element.classes = node.axis == Axis::vertical ? "sc sc-v gw" : "sc sc-h gw";
        if (node.scrollTarget)
            element.attributes =
                attribute("data-scroll-to", node.scrollTarget->id) +
                attribute("data-scroll-serial", std::to_string(node.scrollTarget->serial)) +
                attribute("data-scroll-anchor",
                          node.scrollTarget->anchor.vertical == VerticalAlignment::top      ? "start"
                          : node.scrollTarget->anchor.vertical == VerticalAlignment::bottom ? "end"
                                                                                            : "center");
        element.inner = children(node);
        break;
    case NodeKind::lazyGrid: {
        element.classes = "g gw";
        std::string columns;
        for (const auto& column : node.columns)
            columns += "minmax(" + px(column.minimum) + ",1fr) ";
        const double columnGap = node.columns.empty() ? 8 : node.columns.front().spacing;
        element.style = "grid-template-columns:" + columns + ";column-gap:" + px(columnGap) +
                        ";row-gap:" + px(node.spacing.value_or(8)) + ";";
        element.inner = children(node);
        break;
    }
    case NodeKind::list:
    case NodeKind::form:
        element.classes = node.kind == NodeKind::list ? "ls" : "ls fm";
        if (node.refresh)
            element.inner = "<button class=\"b refresh\"" + attribute("data-refresh", path) +
                            " aria-label=\"Refresh\">" + symbolSvg("arrow.clockwise") + "</button>";
        element.inner += children(node);
        break;
    case NodeKind::section:
        element.tag = "section";
        element.classes = "sec";
        if (!node.text.empty())
            element.inner = "<h3 class=\"sech\">" + HtmlRenderer::escape(node.text) + "</h3>";
        element.inner += "<div class=\"secb\">" + children(node) + "</div>";
        break;
    case NodeKind::contentUnavailable:
        element.classes = "cu";
        element.inner = "<span class=\"sy\">" + symbolSvg(node.symbol) + "</span><h2 class=\"cut\">" +
                        HtmlRenderer::escape(node.text) + "</h2>" + children(node);
        break;
    case NodeKind::tabView: {
        element.classes = "tabs";
        const std::string selected = node.selection ? node.selection.get() : std::string();
        std::string content, bar;
        for (const auto& tab : node.children) {
            if (!tab.tabItem)
                continue;
            const bool isSelected = tab.tabItem->tag == selected;
            if (isSelected)
                content = this->node(tab);
            bar += "<button class=\"b tab\"" + attribute("data-select", path) +
                   attribute("data-value", tab.tabItem->tag) + (isSelected ? " aria-selected=\"true\"" : "") +
                   "><span class=\"sy\">" + symbolSvg(tab.tabItem->symbol) + "</span><span class=\"t\">" +
                   HtmlRenderer::escape(tab.tabItem->title) + "</span>" +
                   (tab.tabItem->badge
                        ? "<span class=\"badge\">" + HtmlRenderer::escape(*tab.tabItem->badge) + "</span>"
                        : "") +
                   "</button>";
        }
        element.inner = "<div class=\"tabc\">" + content + "</div><nav class=\"tabbar\">" + bar + "</nav>";
        break;
    }
    case NodeKind::navigationStack: {
        element.classes = "nav";
        std::string leading, trailing, principal, bottom;
        for (const auto& item : node.toolbar)
            for (const auto& content : item.content) {
                const std::string html = this->node(content);
                switch (item.placement) {
                case ToolbarPlacement::topBarLeading:
                    leading += html;
                    break;
                case ToolbarPlacement::topBarTrailing:
                    trailing += html;
                    break;
                case ToolbarPlacement::principal:
                    principal += html;
                    break;
                case ToolbarPlacement::bottomBar:
                    bottom += html;
                    break;
                }
            }
        const std::string title =
            node.navigationTitle ? HtmlRenderer::escape(*node.navigationTitle) : std::string();
        const bool large = node.titleDisplayMode != TitleDisplayMode::inlineTitle;
        element.inner = "<header class=\"navbar\"><div class=\"nl\">" + leading + "</div><h1 class=\"nt" +
                        (large ? " large" : "") + "\">" + (principal.empty() ? title : principal) +
                        "</h1><div class=\"nr\">" + trailing + "</div></header><div class=\"navc\">" +
                        children(node) + "</div>" +
                        (bottom.empty() ? "" : "<footer class=\"navb\">" + bottom + "</footer>");
        break;
    }
    case NodeKind::component:
        break;
    }
    return element;
}

void Writer::apply(Element& element, const Modifier& modifier) {
    if (const auto* padding = std::get_if<PaddingModifier>(&modifier)) {
        if (element.rank >= 1)
            wrap(element);
        const auto& e = padding->insets;
        element.style +=
            "padding:" + px(e.top) + " " + px(e.trailing) + " " + px(e.bottom) + " " + px(e.leading) + ";";
        element.rank = 1;
    } else if (const auto* frame = std::get_if<FrameModifier>(&modifier)) {
        wrap(element);
        const Frame& f = frame->frame;
        element.classes = "f";
        std::string style = placement(f.alignment);
        if (f.width)
            style += "width:" + px(*f.width) + ";flex:none;";
        if (f.height)
            style += "height:" + px(*f.height) + ";";
        if (f.minWidth)
            style += "min-width:" + px(*f.minWidth) + ";";
        if (f.minHeight)
            style += "min-height:" + px(*f.minHeight) + ";";
        if (f.maxWidth && *f.maxWidth == infinity)
            element.classes += " fill-w";
        else if (f.maxWidth)
            style += "max-width:" + px(*f.maxWidth) + ";";
        if (f.maxHeight && *f.maxHeight == infinity)
            element.classes += " fill-h";
        else if (f.maxHeight)
            style += "max-height:" + px(*f.maxHeight) + ";";
        element.style = style;
        element.rank = 2;
    } else if (const auto* layer = std::get_if<LayerModifier>(&modifier)) {
        if (layer->layer.empty() || drawsNothing(layer->layer.front()))
            return;
        if (element.rank > 3 || !element.holdsLayers)
            wrap(element);
        if (element.classes.find(" rel") == std::string::npos)
            element.classes += " rel";
        const std::string style = placement(layer->alignment);
        std::string html = "<div class=\"layer" + std::string(layer->isOverlay ? " ov" : " bg") + "\"" +
                           (style.empty() ? "" : " style=\"" + style + "\"") + ">";
        for (const auto& child : layer->layer)
            html += node(child);
        html += "</div>";
        element.inner = layer->isOverlay ? element.inner + html : html + element.inner;
        element.rank = 3;
    } else if (const auto* clip = std::get_if<ClipModifier>(&modifier)) {
        if (element.rank > 4)
            wrap(element);
        element.style += "overflow:hidden;border-radius:" + radius(clip->shape) + ";";
        element.rank = 4;
    } else if (const auto* shadow = std::get_if<ShadowModifier>(&modifier)) {
        if (element.rank > 5)
            wrap(element);
        element.style += "filter:drop-shadow(" + px(shadow->x) + " " + px(shadow->y) + " " +
                         px(shadow->radius) + " " + color(shadow->color) + ");";
        element.rank = 5;
    } else if (const auto* opacity = std::get_if<OpacityModifier>(&modifier)) {
        if (element.rank >= 6)
            wrap(element);
        element.style += "opacity:" + number(opacity->value) + ";";
        element.rank = 6;
    } else if (const auto* offset = std::get_if<OffsetModifier>(&modifier)) {
        if (element.rank >= 7)
            wrap(element);
        element.style += "transform:translate(" + px(offset->x) + "," + px(offset->y) + ");";
        element.rank = 7;
    }
}

std::string Writer::node(const Node& node) {
    Element element = core(node);
    for (const auto& modifier : node.modifiers)
        apply(element, modifier);
    if (!element.holdsLayers && (node.font || node.foreground || node.accessibility.identifier))
        wrap(element);
    if (node.font)
        element.style += fontStyle(*node.font);
    if (node.foreground)
        element.style += "color:" + color(*node.foreground) + ";";
    if (!node.allowsHitTesting)
        element.style += "pointer-events:none;";
    const auto& a = node.accessibility;
    if (a.identifier)
        element.attributes += attribute("data-ax", *a.identifier);
    if (a.label)
        element.attributes += attribute("aria-label", *a.label);
    if (a.hidden)
        element.attributes += " aria-hidden=\"true\"";
    if (a.isSelected)
        element.attributes +=
            node.kind == NodeKind::button ? " aria-pressed=\"true\"" : " aria-selected=\"true\"";
    if (a.isHeader)
        element.attributes += " role=\"heading\"";
    if (node.id)
        element.attributes += attribute("data-key", *node.id);
    if (node.onGeometryChange)
        element.attributes += attribute("data-geometry", node.path);
    if (node.onTapGesture && node.kind != NodeKind::button)
        element.attributes += attribute("data-tap", node.path);
    if (node.drag)
        element.attributes += attribute("data-drag", node.path);
    if (!node.swipeActions.empty()) {
        std::string actions = "<div class=\"sw\">";
        for (std::size_t i = 0; i < node.swipeActions.size(); ++i)
            actions += "<button class=\"b swa\"" + attribute("data-swipe", node.path) +
                       attribute("data-index", std::to_string(i)) + ">" +
                       HtmlRenderer::escape(node.swipeActions[i].title) + "</button>";
        element.inner += actions + "</div>";
    }
    return element.html();
}

} // namespace

std::string HtmlRenderer::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string HtmlRenderer::render(const std::vector<PresentedLayer>& layers) {
    Writer writer;
    std::string body;
    for (const auto& layer : layers) {
        const std::string id = layer.id();
        if (layer.instance == 0) {
            body += "<div class=\"root-layer\" id=\"" + id + "\">" + writer.node(layer.tree) + "</div>";
        } else if (layer.kind == Presentation::Kind::sheet) {
            body += "<div class=\"modal\" id=\"" + id + "\"><div class=\"backdrop\"" +
                    (layer.allowsSwipeDismiss ? attribute("data-dismiss", id) : "") +
                    "></div><div class=\"sheet\">" + writer.node(layer.tree) + "</div></div>";
        } else {
            std::string buttons;
            const auto& alertButtons = layer.request.alertButtons;
            for (std::size_t i = 0; i < alertButtons.size(); ++i)
                buttons +=
                    "<button class=\"b ab" +
                    std::string(alertButtons[i].role == ButtonRole::destructive ? " destructive" : "") +
                    "\"" + attribute("data-alert", id) + attribute("data-index", std::to_string(i)) + ">" +
                    escape(alertButtons[i].title) + "</button>";
            body += "<div class=\"modal\" id=\"" + id +
                    "\"><div class=\"backdrop\"></div><div class=\"dialog\" "
                    "role=\"alertdialog\"><h2>" +
                    escape(layer.request.alertTitle) + "</h2><p>" + escape(layer.request.alertMessage) +
                    "</p><div class=\"abs\">" + buttons + "</div></div></div>";
        }
    }
    return "<div id=\"app\">" + writer.tokenStyle() + body + "</div>";
}

} // namespace platform::ui
