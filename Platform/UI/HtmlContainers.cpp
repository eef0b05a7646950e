/*
 * Builds the elements of nodes that frame other nodes, filling in classes, attributes and inner
 * markup. Child nodes are rendered through the HtmlNodeWriter, and text placed here directly is
 * escaped first. Where the page has to report something back, a data attribute carries the path of
 * the node concerned.
 */
#include "Platform/UI/HtmlContainers.h"

#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/SymbolLibrary.h"

namespace platform::ui {

// A form shares the fm class with an inset grouped list and ignores listStyle. The refresh button
// stands before the rows and is written only when the node has a refresh action.
HtmlElement listElement(HtmlNodeWriter& writer, const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    if (node.kind == NodeKind::form)
        element.classes = "ls fm";
    else
        element.classes = details.listStyle == ListStyle::insetGrouped ? "ls fm ig" : "ls";
    if (details.refresh)
        element.inner = "<button class=\"b refresh\"" + htmlAttribute("data-refresh", node.path) +
                        " aria-label=\"Refresh\">" + symbolSvg("arrow.clockwise") + "</button>";
    element.inner += writer.children(node);
    return element;
}

HtmlElement sectionElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.tag = "section";
    element.classes = "sec";
    // A section without text gets no heading at all rather than an empty one.
    if (!node.text.empty())
        element.inner = "<h3 class=\"sech\">" + HtmlRenderer::escape(node.text) + "</h3>";
    element.inner += "<div class=\"secb\">" + writer.children(node) + "</div>";
    return element;
}

// The page makes it as tall as the rows to come would be and asks for them
// once it nears view.
HtmlElement rowsToComeElement(const Node& node) {
    HtmlElement element;
    element.classes = "more";
    element.attributes = " aria-hidden=\"true\"";
    // With 20 rows built and 80 left the page reads data-built 20 and data-left 80. Without these
    // details the element carries no path, so it names no list to ask rows of.
    if (const auto& toCome = node.details().rowsToCome)
        element.attributes += htmlAttribute("data-more", node.path) +
                              htmlAttribute("data-built", std::to_string(toCome->built)) +
                              htmlAttribute("data-left", std::to_string(toCome->left));
    return element;
}

HtmlElement contentUnavailableElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "cu";
    element.inner = htmlSymbol(node.symbol) + "<h2 class=\"cut\">" + HtmlRenderer::escape(node.text) +
                    "</h2>" + writer.children(node);
    return element;
}

// Writes a bar button for each tab but the content of the selected one only. A selection that
// equals no tag leaves the content empty; if two tabs share the selected tag, both buttons are
// marked and the later tab's content is the one kept.
HtmlElement tabViewElement(HtmlNodeWriter& writer, const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.classes = "tabs";
    const std::string selected = details.selection ? details.selection.get() : std::string();
    HtmlFragment content;
    std::string bar;
    for (const auto& tab : node.children) {
        // A child without a tab item has no tag to be selected by, so it gets neither button nor
        // content.
        if (!tab.details().tabItem)
            continue;
        const TabItem& item = *tab.details().tabItem;
        const bool isSelected = item.tag == selected;
        if (isSelected)
            content = writer.node(tab);
        bar += "<button class=\"b tab\"" + htmlAttribute("data-select", node.path) +
               htmlAttribute("data-value", item.tag) + (isSelected ? " aria-selected=\"true\"" : "") + ">" +
               htmlSymbol(item.symbol) + htmlTitle(item.title) +
               (item.badge ? "<span class=\"badge\">" + HtmlRenderer::escape(*item.badge) + "</span>" : "") +
               "</button>";
    }
    element.inner =
        "<div class=\"tabc\">" + std::move(content) + "</div><nav class=\"tabbar\">" + bar + "</nav>";
    return element;
}

HtmlElement navigationStackElement(HtmlNodeWriter& writer, const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.classes = "nav";
    // Indexed by the enumerator's value, so a further placement needs a further slot. Items of the
    // same placement are joined in toolbar order.
    HtmlFragment placed[4]; // by ToolbarPlacement
    for (const auto& item : details.toolbar)
        for (const auto& content : item.content)
            placed[static_cast<int>(item.placement)] += writer.node(content);
    auto& principal = placed[static_cast<int>(ToolbarPlacement::principal)];
    auto& bottom = placed[static_cast<int>(ToolbarPlacement::bottomBar)];
    auto& leading = placed[static_cast<int>(ToolbarPlacement::topBarLeading)];
    auto& trailing = placed[static_cast<int>(ToolbarPlacement::topBarTrailing)];
    // Content placed as principal takes the place of the title, which is used only when there is
    // none. The principal fragment may be moved from here, so it must not be read afterwards.
    HtmlFragment heading = principal.empty() && details.navigationTitle
                               ? HtmlFragment(HtmlRenderer::escape(*details.navigationTitle))
                               : std::move(principal);
    // Every mode but inlineTitle, the unset default included if it differs, gets the large title.
    const bool large = details.titleDisplayMode != TitleDisplayMode::inlineTitle;
    // A bar with nothing in it would only be a blank strip over the root view's background.
    if (!details.navigationBarHidden && !(leading.empty() && heading.empty() && trailing.empty()))
        element.inner = "<header class=\"navbar\"><div class=\"nl\">" + std::move(leading) +
                        "</div><h1 class=\"nt" + (large ? " large" : "") + "\">" + std::move(heading) +
                        "</h1><div class=\"nr\">" + std::move(trailing) + "</div></header>";
    element.inner += "<div class=\"navc\">" + writer.children(node) + "</div>";
    // Outside the condition on the bar above: hiding the navigation bar leaves the bottom items in
    // place.
    if (!bottom.empty())
        element.inner += "<footer class=\"navb\">" + std::move(bottom) + "</footer>";
    return element;
}

} // namespace platform::ui
