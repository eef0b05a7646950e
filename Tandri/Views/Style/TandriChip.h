/*
 * Describes a small capsule label whose creator chooses both the text colour and the fill.
 */
#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <string>

namespace tandri {

struct TandriChip {
    std::string title;
    platform::ui::Color foreground;
    platform::ui::Color background;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
