#pragma once

#include "Platform/UI/Node.h"

namespace tandri {

// Keeps the content's readable column at most 640 points wide, centred.
platform::ui::Node tandriReadableWidth(platform::ui::Node content);

// The horizontal inset on each side for a container of that width.
double readableWidthInset(double containerWidth);

} // namespace tandri
