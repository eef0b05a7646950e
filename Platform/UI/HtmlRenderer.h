#pragma once

#include "Platform/UI/ViewRuntime.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// Turns resolved trees into HTML and CSS for the browser front: stacks as
// flexbox, colour tokens as CSS variables with a dark variant, symbols as
// inline SVG, pictures as <img data-picture="<content hash>"> whose bytes wait
// in PictureStore::shared() for the browser to fetch. Every text is escaped:
// texts are data, never markup.
class HtmlRenderer {
public:
    // The page's app element: the colour tokens, then each shown layer.
    static std::string render(const std::vector<PresentedLayer>& layers);
    static std::string escape(std::string_view text);
    // The same, written at the end of out.
    static void appendEscaped(std::string& out, std::string_view text);
};

} // namespace platform::ui
