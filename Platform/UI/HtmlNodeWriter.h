#pragma once

#include "Platform/UI/HtmlColorTokens.h"
#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/Node.h"

#include <cstddef>
#include <string>

namespace platform::ui {

// Writes resolved nodes as HTML for one page, collecting the page's colour
// tokens on the way. Each node becomes the element of its kind
// (HtmlNodeKinds.cpp), then takes its modifiers in order (HtmlModifiers.cpp),
// then its text style, accessibility and event hooks.
class HtmlNodeWriter {
public:
    std::string node(const Node& node);
    std::string children(const Node& node);
    std::string color(const Color& value) { return tokens_.color(value); }
    const HtmlColorTokens& tokens() const { return tokens_; }

private:
    HtmlElement element(const Node& node);
    void apply(HtmlElement& element, const Modifier& modifier);

    HtmlColorTokens tokens_;
    // Elements written so far that are or hold greedy content.
    std::size_t greedyWritten_ = 0;
};

} // namespace platform::ui
