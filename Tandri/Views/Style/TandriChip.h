#pragma once

#include <string>

#include "Platform/UI/ViewContext.h"
#include "Platform/UI/Node.h"

namespace tandri {

struct TandriChip {
    std::string title;
    platform::ui::Color foreground;
    platform::ui::Color background;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
