/*
 * Applies answers to invitations through one gate, answer, which lets a change through only while
 * the status is pending. An answer is therefore final here: a second one makes accept throw, while
 * decline and cancel leave the object untouched.
 */
#include "Tandri/Model/InvitationService.h"

namespace tandri {

InvitationService::InvitationService(std::shared_ptr<const platform::Clock> clock)
    : clock_(std::move(clock)) {}

LocalCalendarEventDraft InvitationService::localEventDraft(const EventInvitation& invitation) {
    return LocalCalendarEventDraft{invitation.title,    invitation.startDate, invitation.endDate,
                                   invitation.isAllDay, invitation.location,  invitation.notes};
}

bool InvitationService::answer(EventInvitation& invitation, InvitationStatus status) const {
    if (invitation.status() != InvitationStatus::pending)
        return false;
    invitation.setStatus(status);
    invitation.updatedAt = clock_->now();
    return true;
}

LocalCalendarEventDraft
InvitationService::accept(EventInvitation& invitation,
                          const std::optional<std::string>& createdLocalEventID) const {
    // The check runs before createdLocalEventID is written, so a refused accept keeps the
    // identifier stored earlier.
    if (!answer(invitation, InvitationStatus::accepted))
        throw InvitationError(InvitationErrorCode::notPending);
    invitation.createdLocalEventID = createdLocalEventID;
    return localEventDraft(invitation);
}

void InvitationService::decline(EventInvitation& invitation) const {
    answer(invitation, InvitationStatus::declined);
}

void InvitationService::cancel(EventInvitation& invitation) const {
    // The upload flag is set only when the cancellation took effect; canceling an already accepted
    // invitation does not mark it.
    if (answer(invitation, InvitationStatus::canceled))
        invitation.needsCloudKitUpload = true;
}

} // namespace tandri
