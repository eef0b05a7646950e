#pragma once

#include "Platform/UI/Color.h"

namespace tandri {

// Whose look an element takes: the user's own or the partner's.
enum class TandriIdentity { me, partner };

platform::ui::Color accentColor(TandriIdentity identity);
platform::ui::Color softFillColor(TandriIdentity identity);
platform::ui::Color textColor(TandriIdentity identity);

} // namespace tandri
