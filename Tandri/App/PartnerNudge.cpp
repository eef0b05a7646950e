/*
 * Works out which alert, if any, the partner is owed for an invitation, and names the record that
 * carries it. The choice rests on who created the invitation and on its status; the name is built
 * from the kind and the nudge's subject.
 */
#include "Tandri/App/PartnerNudge.h"

namespace tandri {

std::string PartnerNudge::recordName(PartnerNudgeKind kind, const std::string& subjectID) {
    return "nudge:" + std::string(rawValue(kind)) + ":" + subjectID;
}

std::optional<PartnerNudge> PartnerNudge::forInvitation(const EventInvitation& invitation,
                                                        const std::string& memberID) {
    std::optional<PartnerNudgeKind> kind;
    const InvitationStatus status = invitation.status();
    if (invitation.creatorMemberID != memberID) {
        if (status == InvitationStatus::accepted)
            kind = PartnerNudgeKind::invitationAccepted;
        else if (status == InvitationStatus::declined)
            kind = PartnerNudgeKind::invitationDeclined;
    } else if (status == InvitationStatus::pending && !invitation.archivedAt) {
        kind = PartnerNudgeKind::invitationReceived;
    }
    // Someone else's pending invitation, or the member's own answered one, matches no branch above
    // and owes nothing.
    if (!kind)
        return std::nullopt;
    return PartnerNudge{.kind = *kind,
                        .subjectID = invitation.cloudKitRecordName.value_or(invitation.id),
                        .text = invitation.title};
}

} // namespace tandri
