#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Settings/SettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The detail sheet of one event mirror, the user's or the partner's, stored
// or only displayed: the header card, the notes, the invite section while the
// event has not ended, and the comment thread, or a notice when the partner
// cannot see the event. Never writes to the event.
struct EventDetailView {
    std::shared_ptr<EventMirror> event;

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // "Mine", else the partner's name as whose event it is.
    static std::string ownerLabel(const EventMirror& event, const SettingsStore& settings);
    // A timed event ends at its end; an all-day one at the midnight after the
    // day its end falls on.
    static bool hasEnded(const EventMirror& event, platform::Date now, const platform::Calendar& calendar);
    // The thread of the event, with the sharing windows from the pairing date
    // (else the start of today); none while the partner cannot see it. The
    // stored mirrors are those with the event's mirror key.
    static std::optional<EventCommentAnchor>
    commentAnchor(const EventMirror& event, const std::vector<std::shared_ptr<EventMirror>>& storedTwins,
                  const std::optional<platform::Date>& pairingDate,
                  const std::vector<std::shared_ptr<CalendarAccessRequest>>& accessRequests,
                  platform::Date now, const platform::Calendar& calendar);
};

} // namespace tandri
