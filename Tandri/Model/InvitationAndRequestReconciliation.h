#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventInvitation.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// How the sync keeps local invitations and history requests in step with the
// calendar and with the cloud copies. Member IDs and ids compare exactly.

using Invitations = std::vector<std::shared_ptr<EventInvitation>>;
using CalendarAccessRequests = std::vector<std::shared_ptr<CalendarAccessRequest>>;

struct AcceptedInvitationCancellation {
    Invitations cancelled;                   // in input order
    std::set<std::string> seenInvitationIDs; // accepted invitations whose event exists now
};

// With full calendar access: cancels (status canceled, updatedAt now) each accepted
// invitation whose calendar event this device saw before and is gone now, and
// returns the new seen set. Without full access nothing is looked at and the
// previous set comes back unchanged.
AcceptedInvitationCancellation cancelAcceptedInvitationsWithDeletedLocalEvents(
    const Invitations& invitations, const std::set<std::string>& previousSeenInvitationIDs,
    bool hasFullCalendarAccess, platform::Date now,
    const std::function<bool(const EventInvitation&)>& localEventExists);

// Requests asked of the member (in their own zone) answered locally whose cloud
// copy is missing or still pending.
CalendarAccessRequests requestsWithUnsyncedAnswers(const CalendarAccessRequests& localRequests,
                                                   const CalendarAccessRequests& cloudRequests,
                                                   const std::string& memberID);

// Received invitations answered locally whose cloud copy exists and is still pending.
Invitations invitationsWithUnsyncedResponses(const Invitations& localInvitations,
                                             const Invitations& cloudInvitations,
                                             const std::string& memberID);

// The member's own invitations still waiting for their upload.
Invitations invitationsNeedingUpload(const Invitations& invitations, const std::string& creatorMemberID);

} // namespace tandri
