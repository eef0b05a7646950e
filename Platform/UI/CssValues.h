#pragma once

#include "Platform/UI/Font.h"
#include "Platform/UI/Layout.h"
#include "Platform/UI/Shape.h"

#include <string>

namespace platform::ui::css {

// CSS values of the renderer's page. Numbers take at most six significant
// digits, so a computed length never spells out float noise.
std::string number(double value);
std::string px(double value);
const char* flexAlignment(HorizontalAlignment alignment);
const char* flexAlignment(VerticalAlignment alignment);
// Flex placement of a frame's or layer's content; centred is the default in app.css.
std::string placement(const Alignment& alignment);
std::string padding(const EdgeInsets& insets); // the whole declaration
std::string borderRadius(const Shape& shape);
std::string fontStyle(const Font& font);

} // namespace platform::ui::css
