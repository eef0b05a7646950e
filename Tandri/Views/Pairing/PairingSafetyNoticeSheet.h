#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>

namespace tandri {

// Explains once per pairing where the shared data lives and how it comes back
// after a reinstall.
struct PairingSafetyNoticeSheet {
    std::function<void()> onAcknowledge;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
