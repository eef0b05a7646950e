#include "Platform/UI/HtmlElement.h"

#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/SymbolLibrary.h"

#include <utility>

namespace platform::ui {

bool HtmlElement::greedy() const {
    const std::string padded = " " + classes + " ";
    return padded.find(" gw ") != std::string::npos || padded.find(" fill-w ") != std::string::npos;
}

std::string HtmlElement::html() const {
    // Appended in place: the inner part holds the whole subtree below.
    std::string out;
    out.reserve(inner.size() + classes.size() + style.size() + attributes.size() + 2 * tag.size() + 32);
    out += '<';
    out += tag;
    const std::string shown = holdsGreedy && !greedy() ? (classes.empty() ? "hg" : classes + " hg") : classes;
    if (!shown.empty())
        out += " class=\"" + shown + "\"";
    if (!style.empty())
        out += " style=\"" + HtmlRenderer::escape(style) + "\"";
    out += attributes;
    out += '>';
    if (tag == "input" || tag == "img")
        return out;
    out += inner;
    out += "</";
    out += tag;
    out += '>';
    return out;
}

void HtmlElement::wrap() {
    HtmlElement wrapper;
    wrapper.classes = "w";
    wrapper.holdsGreedy = holdsGreedy || greedy();
    wrapper.inner = html();
    *this = std::move(wrapper);
}

std::string htmlAttribute(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + HtmlRenderer::escape(value) + "\"";
}

std::string htmlTitle(std::string_view title) {
    return "<span class=\"t\">" + HtmlRenderer::escape(title) + "</span>";
}

std::string htmlSymbol(std::string_view symbol) {
    return "<span class=\"sy\">" + symbolSvg(symbol) + "</span>";
}

} // namespace platform::ui
