#pragma once

#include "Platform/UI/HtmlFragment.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ui {

// One element of the page being built for a node; a modifier that cannot
// share it wraps it in another.
struct HtmlElement {
    std::string tag = "div";
    std::string classes;
    std::string style;
    std::string attributes; // each with its leading space
    HtmlFragment inner;
    // Whether background and overlay layers may go inside (not so for void
    // elements such as img and input).
    bool holdsLayers = true;
    // The last modifier applied, in the order padding, frame, layer, clip,
    // shadow, opacity, offset; one earlier in that order needs a wrapper.
    int rank = 0;
    // What an element inside asks of the ones around it: to stretch across (a
    // greedy row, grid or scroller, a full-width frame), to fill the height (a
    // full-height frame), to let them be shorter than their content (a
    // vertical scroller takes what height is left). The page's style reads
    // the class each adds instead of searching each element's content.
    enum Need : std::size_t { greedy, tall, scroller, needCount };
    std::array<bool, needCount> holds{};

    // Whether this element itself asks it.
    bool is(Need need) const;
    HtmlFragment html() &&;
    // Makes this element the content of a new plain wrapper.
    void wrap();
};

// ` name="value"`, the value escaped.
std::string htmlAttribute(const char* name, std::string_view value);
// The title and symbol parts that labels, controls and tabs share.
std::string htmlTitle(std::string_view title);
std::string htmlSymbol(std::string_view symbol);

} // namespace platform::ui
