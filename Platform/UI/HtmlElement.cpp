/*
 * Writes one element out as markup, with the small shared parts that go inside such elements. An
 * element's own classes say what room it asks for itself, the flags in holds what its content
 * asks; the two meet when it is written, where a held need adds a holder class. Wrapping writes
 * the element out at once, so later changes reach the wrapper only.
 */
#include "Platform/UI/HtmlElement.h"

#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/SymbolLibrary.h"

#include <utility>

namespace platform::ui {

namespace {

// Per need: the classes that ask it, the class of what holds one.
struct NeedClasses {
    std::array<const char*, 2> own;
    const char* holder;
};
// Indexed by Need, so the rows must keep the order of that enum.
constexpr std::array<NeedClasses, HtmlElement::needCount> needClasses{{
    {{"gw", "fill-w"}, "hg"},
    {{"fill-h", "ls"}, "ht"},
    {{"sc-v", "ls"}, "hs"},
}};

} // namespace

bool HtmlElement::is(Need need) const {
    // The added spaces make whole words match: sc-v is found in "sc sc-v gw", while sc alone does
    // not count.
    const std::string padded = " " + classes + " ";
    for (const char* name : needClasses[need].own)
        if (name && padded.find(std::string(" ") + name + " ") != std::string::npos)
            return true;
    return false;
}

std::string HtmlElement::html() const {
    // Appended in place: the inner part holds the whole subtree below.
    std::string out;
    out.reserve(inner.size() + classes.size() + style.size() + attributes.size() + 2 * tag.size() + 32);
    out += '<';
    out += tag;
    std::string shown = classes;
    for (std::size_t need = 0; need < needCount; ++need)
        if (holds[need] && !is(Need(need)))
            shown += (shown.empty() ? "" : " ") + std::string(needClasses[need].holder);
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
    // The wrapper's class asks nothing itself, so the element's own needs become held ones: "h gw"
    // ends up inside "w hg".
    for (std::size_t need = 0; need < needCount; ++need)
        wrapper.holds[need] = holds[need] || is(Need(need));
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
