#pragma once

#include "Tandri/Calendar/CreatedCalendarEvent.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <string>

namespace tandri {

// The unsaved mirror of the calendar event created when the user accepted the
// invitation, upserted by mirror key so that it shows at once in the user's lane.
// Without an event identifier the key's middle part is the fingerprint
// "<invitation id>|<event identifier>|<start epoch>|<end epoch>|<title>".
std::shared_ptr<EventMirror> makeInvitationPreviewMirror(const EventInvitation& invitation,
                                                         const CreatedCalendarEvent& created,
                                                         const std::string& ownerMemberID,
                                                         const std::string& timeZoneIdentifier);

} // namespace tandri
