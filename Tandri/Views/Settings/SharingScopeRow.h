#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <string>

namespace tandri {

// One line of the sharing scope: what is shared, and from when.
struct SharingScopeRow {
    std::string label;
    std::string value;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
