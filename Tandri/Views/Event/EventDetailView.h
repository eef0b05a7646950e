#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>

namespace tandri {

// The detail sheet of one event mirror.
struct EventDetailView {
    std::shared_ptr<EventMirror> event;

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
