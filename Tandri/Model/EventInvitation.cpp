/*
 * Converts between the stored status text and the enum; setStatus changes only that text, not
 * updatedAt or the upload flag.
 */
#include "Tandri/Model/EventInvitation.h"

namespace tandri {

InvitationStatus EventInvitation::status() const {
    return fromRawValue<InvitationStatus>(statusRawValue).value_or(InvitationStatus::pending);
}

void EventInvitation::setStatus(InvitationStatus status) {
    statusRawValue = std::string(rawValue(status));
}

} // namespace tandri
