#include "Platform/UI/HtmlElement.h"

#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/SymbolLibrary.h"

#include <utility>

namespace platform::ui {

std::string HtmlElement::html() const {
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

void HtmlElement::wrap() {
    HtmlElement wrapper;
    wrapper.classes = "w";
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
