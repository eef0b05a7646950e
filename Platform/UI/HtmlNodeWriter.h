#pragma once

#include "Platform/UI/HtmlColorTokens.h"
#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/HtmlFragment.h"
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
    HtmlFragment node(const Node& node);
    HtmlFragment children(const Node& node);
    const std::string& color(const Color& value) { return tokens_.color(value); }
    const HtmlColorTokens& tokens() const { return tokens_; }

private:
    HtmlElement element(const Node& node);
    void apply(HtmlElement& element, const Modifier& modifier);

    HtmlColorTokens tokens_;
    // Per need, the elements written so far that ask it or hold one that does.
    std::array<std::size_t, HtmlElement::needCount> written_{};
};

} // namespace platform::ui
