#pragma once

#include <string>

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

namespace tandri {

struct TandriSectionLabel {
    std::string title;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
