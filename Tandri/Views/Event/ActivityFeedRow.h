#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/App/ActivityFeed.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <optional>
#include <string>

namespace tandri {

// One conversation of the activity tab: the latest comment beside its
// author's avatar, under the event's title, above whose event it is; what the
// partner wrote since the last visit stands out.
struct ActivityFeedRow {
    ActivityFeedItem item;
    std::string authorName; // spoken only: the row shows the author by avatar
    std::string contextText;
    std::optional<TandriIdentity> contextIdentity; // absent for a joint event

    platform::ui::Node body(platform::ui::ViewContext& context) const;
};

} // namespace tandri
