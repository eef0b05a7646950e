#pragma once

#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <vector>

namespace tandri {

// The root view's four live queries, each sorted ascending.
struct RootViewRecords {
    std::vector<std::shared_ptr<EventInvitation>> invitations;          // by startDate
    std::vector<std::shared_ptr<CalendarAccessRequest>> accessRequests; // by createdAt
    std::vector<std::shared_ptr<EventComment>> comments;                // by createdAt
    std::vector<std::shared_ptr<EventMirror>> mirrors;                  // by startDate
};

// What the tab badges and the application badge show.
struct RootBadgeCounts {
    int unreadComments = 0;
    int pendingActions = 0;

    // The application badge: the sum, 0 below 1.
    int applicationBadge() const {
        return unreadComments + pendingActions < 1 ? 0 : unreadComments + pendingActions;
    }
    bool operator==(const RootBadgeCounts&) const = default;
};

} // namespace tandri
