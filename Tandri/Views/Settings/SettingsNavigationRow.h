#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <functional>
#include <optional>
#include <string>

namespace tandri {

// A tappable settings row: icon, title with an optional second line, an
// optional value, and a chevron or a spinner.
struct SettingsNavigationRow {
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> value;
    bool isLoading = false;
    std::function<void()> action;
    platform::ui::Node leading;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
