#include "Tandri/Sharing/ShareAccessRequestSender.h"

namespace tandri::ShareAccessRequestSender {

std::optional<UninvitedLink>& pendingUninvitedLink() {
    static std::optional<UninvitedLink> slot;
    return slot;
}

} // namespace tandri::ShareAccessRequestSender
