#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/CalendarAccessRequest.h"

#include <functional>
#include <memory>
#include <string>

namespace tandri {

// A request to see the user's pre-pairing history, with its two answers.
struct HistoryRequestRow {
    std::shared_ptr<CalendarAccessRequest> request;
    std::string requesterDisplayName;
    std::string rangeText;
    std::function<void()> approve;
    std::function<void()> decline;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
