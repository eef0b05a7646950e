#pragma once

#include <optional>
#include <string_view>

namespace platform::ui {

// A file of the browser front compiled into the executable ("app.js",
// "morphdom.js", "icons/chevron-left.svg", "symbols.txt").
std::optional<std::string_view> webAsset(std::string_view name);

} // namespace platform::ui
