#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/CurrentCalendar.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// Live, written by the partner, and newer than last seen (strictly); with
// no last seen every such comment is unread.
bool isUnreadComment(const EventComment& comment, const std::string& currentMemberID,
                     std::optional<platform::Date> lastSeen);

// Unread comments of threads that still exist (a mirror or an invitation
// has the thread's key).
int countUnreadComments(const std::vector<std::shared_ptr<EventComment>>& comments,
                        const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                        const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                        const std::string& currentMemberID, std::optional<platform::Date> lastSeen);

// What waits for the member's answer: the partner's pending invitations that
// have neither ended nor been archived, and the history requests asked of
// the member that are still pending.
int countPendingActions(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                        const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                        const std::string& currentMemberID, platform::Date now,
                        const platform::Calendar& calendar = currentCalendar());

} // namespace tandri
