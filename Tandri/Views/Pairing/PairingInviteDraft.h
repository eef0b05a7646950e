#pragma once

#include "Tandri/Sharing/PreparedCloudShare.h"

#include <optional>
#include <string>

namespace tandri {

// The letter the Us tab is preparing: letter 1 starts a pairing, letter 2
// goes back to the partner whose letter the user accepted. The tab fills in
// the share once it is saved.
struct PairingInviteDraft {
    std::string id; // new for each letter; one sheet per letter
    bool isSendingBack = false;
    std::optional<PreparedCloudShare> preparedShare;
};

} // namespace tandri
