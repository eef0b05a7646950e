#pragma once

#include <string>
#include <string_view>

namespace platform::ui {

// Inline SVG for a system symbol name, drawn in the current text colour;
// empty for names the library does not map.
std::string symbolSvg(std::string_view systemName);

} // namespace platform::ui
