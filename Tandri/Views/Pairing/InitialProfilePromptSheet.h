#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <string>

namespace tandri {

// Asks on first run for the nickname by which the partner will know the user.
// It only hands the answer on; the presenter stores it.
struct InitialProfilePromptSheet {
    std::string nickname;
    std::function<void(const std::string&)> onSave; // the nickname, trimmed, never empty
    std::function<void()> onSkip;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
