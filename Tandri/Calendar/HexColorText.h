#pragma once

#include <string>

namespace tandri {

// The colour text of a platform colour's red, green and blue components (nominally
// 0...1): "#RRGGBB", each component times 255 cut toward zero, in upper-case hex.
// Components are not clamped, so a colour outside the standard range gives a text of
// another length; a colour that cannot report its components passes zeros: "#000000".
std::string hexColorText(double red, double green, double blue);

} // namespace tandri
