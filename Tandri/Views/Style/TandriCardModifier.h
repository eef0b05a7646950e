#pragma once

#include "Platform/UI/Node.h"

namespace tandri {

// The card every screen draws its groups in.
struct TandriCardModifier {
    double padding = 16;
    platform::ui::Color fill;

    platform::ui::Node apply(platform::ui::Node content) const;
};

} // namespace tandri
