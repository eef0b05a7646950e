#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"

namespace tandri {

// The dashed line where an invitation ticket would tear: between the date
// stub and the details, and above the actions.
struct TicketTearLine {
    enum class Axis { horizontal, vertical };
    Axis axis = Axis::horizontal;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
