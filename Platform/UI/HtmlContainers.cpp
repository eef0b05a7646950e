#include "Platform/UI/HtmlContainers.h"

#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/SymbolLibrary.h"

namespace platform::ui {

HtmlElement listElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    if (node.kind == NodeKind::form)
        element.classes = "ls fm";
    else
        element.classes = node.listStyle == ListStyle::insetGrouped ? "ls fm ig" : "ls";
    if (node.refresh)
        element.inner = "<button class=\"b refresh\"" + htmlAttribute("data-refresh", node.path) +
                        " aria-label=\"Refresh\">" + symbolSvg("arrow.clockwise") + "</button>";
    element.inner += writer.children(node);
    return element;
}

HtmlElement sectionElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.tag = "section";
    element.classes = "sec";
    if (!node.text.empty())
        element.inner = "<h3 class=\"sech\">" + HtmlRenderer::escape(node.text) + "</h3>";
    element.inner += "<div class=\"secb\">" + writer.children(node) + "</div>";
    return element;
}

HtmlElement contentUnavailableElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "cu";
    element.inner = htmlSymbol(node.symbol) + "<h2 class=\"cut\">" + HtmlRenderer::escape(node.text) +
                    "</h2>" + writer.children(node);
    return element;
}

HtmlElement tabViewElement(HtmlNodeWriter& writer, const Node& node) {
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
               htmlSymbol(item.symbol) + htmlTitle(item.title) +
               (item.badge ? "<span class=\"badge\">" + HtmlRenderer::escape(*item.badge) + "</span>" : "") +
               "</button>";
    }
    element.inner = "<div class=\"tabc\">" + content + "</div><nav class=\"tabbar\">" + bar + "</nav>";
    return element;
}

HtmlElement navigationStackElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "nav";
    std::string placed[4]; // by ToolbarPlacement
    for (const auto& item : node.toolbar)
        for (const auto& content : item.content)
            placed[static_cast<int>(item.placement)] += writer.node(content);
    const std::string& principal = placed[static_cast<int>(ToolbarPlacement::principal)];
    const std::string& bottom = placed[static_cast<int>(ToolbarPlacement::bottomBar)];
    const std::string title =
        node.navigationTitle ? HtmlRenderer::escape(*node.navigationTitle) : std::string();
    const std::string& leading = placed[static_cast<int>(ToolbarPlacement::topBarLeading)];
    const std::string& trailing = placed[static_cast<int>(ToolbarPlacement::topBarTrailing)];
    const std::string heading = principal.empty() ? title : principal;
    const bool large = node.titleDisplayMode != TitleDisplayMode::inlineTitle;
    // A bar with nothing in it would only be a blank strip over the root view's background.
    if (!node.navigationBarHidden && !(leading.empty() && heading.empty() && trailing.empty()))
        element.inner = "<header class=\"navbar\"><div class=\"nl\">" + leading + "</div><h1 class=\"nt" +
                        (large ? " large" : "") + "\">" + heading + "</h1><div class=\"nr\">" + trailing +
                        "</div></header>";
    element.inner += "<div class=\"navc\">" + writer.children(node) + "</div>" +
                     (bottom.empty() ? "" : "<footer class=\"navb\">" + bottom + "</footer>");
    return element;
}

} // namespace platform::ui
