#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Views/Calendar/CalendarSetupGuidanceStep.h"

#include <functional>

namespace tandri {

// Leads a new user to the settings section of the next setup step: a full
// card in place of the timeline, or a compact row above it for the share back.
struct CalendarSetupGuidanceCard {
    CalendarSetupGuidanceStep step = CalendarSetupGuidanceStep::calendarAccess;
    bool isCompact = false;
    std::function<void()> onPrimaryAction;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
