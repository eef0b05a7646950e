/*
 * Describes a page's heading: a title and an optional smaller line drawn above it.
 */
#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <optional>
#include <string>

namespace tandri {

struct TandriPageHeader {
    std::string title;
    std::optional<std::string> subtitle;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
