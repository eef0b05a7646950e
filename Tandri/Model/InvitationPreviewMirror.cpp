#include "Tandri/Model/InvitationPreviewMirror.h"

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CreatedEventPreviewMirror.h"
#include "Tandri/Model/InvitationService.h"

namespace tandri {

std::shared_ptr<EventMirror> makeInvitationPreviewMirror(const EventInvitation& invitation,
                                                         const CreatedCalendarEvent& created,
                                                         const std::string& ownerMemberID,
                                                         const std::string& timeZoneIdentifier) {
    // The invitation's dates come from the partner: epochText is total, so a NaN or
    // out-of-range date still gives a key.
    const std::string fingerprint = invitation.id + "|" + created.eventIdentifier + "|" +
                                    platform::epochText(invitation.startDate) + "|" +
                                    platform::epochText(invitation.endDate) + "|" + invitation.title;
    return makeCreatedEventPreviewMirror(InvitationService::localEventDraft(invitation), created, fingerprint,
                                         ownerMemberID, timeZoneIdentifier);
}

} // namespace tandri
