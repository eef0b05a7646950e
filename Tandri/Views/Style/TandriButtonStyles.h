#pragma once

#include "Platform/UI/Node.h"

namespace tandri {

// The strong, full-width capsule of a screen's main action.
struct TandriPrimaryButtonStyle {
    platform::ui::Node operator()(const platform::ui::ButtonStyleConfiguration& configuration) const;
};

// The light capsule of a screen's other actions.
struct TandriSecondaryButtonStyle {
    platform::ui::Node operator()(const platform::ui::ButtonStyleConfiguration& configuration) const;
};

} // namespace tandri
