#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// One comment thread of the activity tab.
struct ActivityFeedItem {
    std::string eventMirrorID; // the thread key: a mirror's id, or an invitation's for a joint event
    std::string eventTitle;
    platform::Date latestCommentAt;
    std::string latestCommentBody;
    std::string latestCommentAuthorMemberID;
    int commentCount = 0; // not deleted, the member's own included
    int unreadCount = 0;

    bool operator==(const ActivityFeedItem&) const = default;
};

// One day of the feed, its threads newest first.
struct ActivityFeedSection {
    platform::Date dayStart;
    std::vector<ActivityFeedItem> items;

    bool operator==(const ActivityFeedSection&) const = default;
};

// One item per thread of live comments whose key names a mirror or an
// invitation, newest latest comment first. The activity tab passes the
// last-seen time it read before moving it on, so what was new stays marked.
std::vector<ActivityFeedItem>
buildActivityFeedItems(const std::vector<std::shared_ptr<EventComment>>& comments,
                       const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                       const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                       const std::string& currentMemberID, std::optional<platform::Date> lastSeen);

// Newest day first, one section per day of the calendar.
std::vector<ActivityFeedSection> groupActivityFeedByDay(std::vector<ActivityFeedItem> items,
                                                        const platform::Calendar& calendar);

} // namespace tandri
