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
constexpr std::array<NeedClasses, HtmlElement::needCount> needClasses{{
    {{"gw", "fill-w"}, "hg"},
    {{"fill-h", "ls"}, "ht"},
    {{"sc-v", "ls"}, "hs"},
}};

} // namespace

bool HtmlElement::is(Need need) const {
    for (const char* name : needClasses[need].own) {
        if (!name)
            continue;
        const std::string_view wanted = name;
        // Whole words of the class list only: "fill-w" is no "fill-h".
        for (std::size_t at = classes.find(wanted); at != std::string::npos;
             at = classes.find(wanted, at + 1)) {
            const std::size_t end = at + wanted.size();
            if ((at == 0 || classes[at - 1] == ' ') && (end == classes.size() || classes[end] == ' '))
                return true;
        }
    }
    return false;
}

HtmlFragment HtmlElement::html() && {
    std::string open;
    open.reserve(classes.size() + style.size() + attributes.size() + tag.size() + 32);
    open += '<';
    open += tag;
    std::string shown = classes;
    for (std::size_t need = 0; need < needCount; ++need)
        if (holds[need] && !is(Need(need))) {
            if (!shown.empty())
                shown += ' ';
            shown += needClasses[need].holder;
        }
    if (!shown.empty()) {
        open += " class=\"";
        open += shown;
        open += '"';
    }
    if (!style.empty()) {
        open += " style=\"";
        HtmlRenderer::appendEscaped(open, style);
        open += '"';
    }
    open += attributes;
    open += '>';
    if (tag == "input" || tag == "img")
        return HtmlFragment(std::move(open));
    HtmlFragment out = std::move(inner);
    out.prepend(std::move(open));
    out += "</";
    out += tag;
    out += ">";
    return out;
}

void HtmlElement::wrap() {
    HtmlElement wrapper;
    wrapper.classes = "w";
    for (std::size_t need = 0; need < needCount; ++need)
        wrapper.holds[need] = holds[need] || is(Need(need));
    wrapper.inner = std::move(*this).html();
    *this = std::move(wrapper);
}

std::string htmlAttribute(const char* name, std::string_view value) {
    std::string attribute;
    attribute.reserve(std::char_traits<char>::length(name) + value.size() + 4);
    attribute += ' ';
    attribute += name;
    attribute += "=\"";
    HtmlRenderer::appendEscaped(attribute, value);
    attribute += '"';
    return attribute;
}

std::string htmlTitle(std::string_view title) {
    return "<span class=\"t\">" + HtmlRenderer::escape(title) + "</span>";
}

std::string htmlSymbol(std::string_view symbol) {
    return "<span class=\"sy\">" + symbolSvg(symbol) + "</span>";
}

} // namespace platform::ui
