#pragma once

#include "Platform/UI/Color.h"
#include "Tandri/Model/AvatarBackground.h"

namespace tandri {

// The fill behind an avatar's letters, and the colour of the letters on it.
platform::ui::Color fillColor(AvatarBackground background);
platform::ui::Color textColor(AvatarBackground background);

} // namespace tandri
