#pragma once

#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Settings/SettingsStore.h"

#include <string>

namespace tandri {

// Who sent the invitation, as the ticket and the row say it: "Sent by me", or
// the partner's name with " invited you".
std::string invitationSenderText(const EventInvitation& invitation, const std::string& currentMemberID,
                                 const SettingsStore& settings);

} // namespace tandri
