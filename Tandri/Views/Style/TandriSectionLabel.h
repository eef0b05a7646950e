/*
 * Describes a small section heading that is drawn from its title alone.
 */
#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <string>

namespace tandri {

struct TandriSectionLabel {
    std::string title;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
