#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

#include <string>

namespace tandri {

// The last sync error, in the warning colour, cut after two lines.
struct CompactSyncErrorBanner {
    std::string message;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

// What the calendar shows for a range without events.
struct KovaltEmptyState {
    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
