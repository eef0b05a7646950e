#pragma once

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
    std::string inner;
    // Whether background and overlay layers may go inside (not so for void
    // elements such as img and input).
    bool holdsLayers = true;
    // The last modifier applied, in the order padding, frame, layer, clip,
    // shadow, opacity, offset; one earlier in that order needs a wrapper.
    int rank = 0;
    // Some element inside stretches across (a greedy row, grid or scroller, a
    // full-width frame), so this one does too: the page's style reads the
    // class this adds instead of searching each element's content.
    bool holdsGreedy = false;

    bool greedy() const;
    std::string html() const;
    // Makes this element the content of a new plain wrapper.
    void wrap();
};

// ` name="value"`, the value escaped.
std::string htmlAttribute(const char* name, std::string_view value);
// The title and symbol parts that labels, controls and tabs share.
std::string htmlTitle(std::string_view title);
std::string htmlSymbol(std::string_view symbol);

} // namespace platform::ui
