#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// Asks the user, who accepted the partner's share, to send one back now or
// later: without a link in each direction the partner cannot see this side.
// It writes nothing; the presenter's closures decide what follows.
struct ShareBackPromptSheet {
    std::optional<std::string> partnerName;
    std::function<void()> onSendBack;
    std::function<void()> onLater;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
