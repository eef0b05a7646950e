/*
 * Compares the creator's id with the current member's to choose between a fixed phrase and one
 * built from the partner's display name.
 */
#include "Tandri/Views/Event/InvitationTexts.h"

namespace tandri {

std::string invitationSenderText(const EventInvitation& invitation, const std::string& currentMemberID,
                                 const SettingsStore& settings) {
    const bool chinese = settings.appLanguage().get() == AppLanguage::chinese;
    if (invitation.creatorMemberID == currentMemberID)
        return chinese ? "我发出" : "Sent by me";
    return settings.partnerDisplayName() + (chinese ? "邀请你" : " invited you");
}

} // namespace tandri
