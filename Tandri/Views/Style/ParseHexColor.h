#pragma once

#include "Platform/UI/Color.h"

#include <optional>
#include <string_view>

namespace tandri {

// A calendar's colour text ("#1F7A84", "1f7a84") as a fixed colour; none
// unless six characters remain after trimming and one leading "#" that the
// integer parser reads as base 16 (a sign included).
std::optional<platform::ui::Color> parseHexColor(std::string_view text);

} // namespace tandri
