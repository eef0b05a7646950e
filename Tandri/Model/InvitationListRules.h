#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CurrentCalendar.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/InvitationDisplayState.h"

#include <memory>
#include <string>
#include <vector>

namespace tandri {

// How the screens read invitations. Pending includes a status text that names no
// case. An invitation has ended at its end boundary (an all-day one at the start of
// the day after its end day); the rules without a calendar argument use the current
// calendar, which tests may pass explicitly.

bool isExpiredPendingInvitation(const EventInvitation& invitation, platform::Date now,
                                const platform::Calendar& calendar);
// Pending, created by the member, not ended.
bool isOpenOutgoingInvitation(const EventInvitation& invitation, const std::string& memberID,
                              platform::Date now, const platform::Calendar& calendar = currentCalendar());
// Pending, created by someone else, not ended.
bool isOpenIncomingInvitation(const EventInvitation& invitation, const std::string& memberID,
                              platform::Date now, const platform::Calendar& calendar = currentCalendar());
bool isAcceptedInvitation(const EventInvitation& invitation);
InvitationDisplayState invitationDisplayState(const EventInvitation& invitation, platform::Date now,
                                              const platform::Calendar& calendar = currentCalendar());

struct OpenAndClosedInvitations {
    std::vector<std::shared_ptr<EventInvitation>> open;   // pending and not ended
    std::vector<std::shared_ptr<EventInvitation>> closed; // all the others
};
// Both lists latest start first, equal starts in input order.
OpenAndClosedInvitations
splitOpenAndClosedInvitations(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                              platform::Date now, const platform::Calendar& calendar = currentCalendar());

bool isUnarchivedInvitation(const EventInvitation& invitation);
std::vector<std::shared_ptr<EventInvitation>>
unarchivedInvitations(const std::vector<std::shared_ptr<EventInvitation>>& invitations);

} // namespace tandri
