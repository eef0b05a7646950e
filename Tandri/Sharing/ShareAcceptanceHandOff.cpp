/*
 * Passes an accepted share on to a later sync through two user defaults, a flag and an owner ID.
 * Recording writes them before it posts the notice, so an observer that reads them at once finds
 * them set. Peeking needs the flag; taking looks at the owner alone.
 */
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Sharing/ShareAcceptanceNotices.h"

namespace tandri {

using namespace ShareAcceptanceHandOff;

void recordAcceptedShareForSync(const std::optional<std::string>& ownerID, platform::UserDefaults& defaults,
                                platform::NotificationCenter& center) {
    defaults.set(pendingSyncKey, true);
    // Trimming serves only the test here, since both readers trim the stored value themselves.
    if (platform::text::trimmedOrNil(ownerID))
        defaults.set(pendingPartnerOwnerIDKey, *ownerID);
    center.post(ShareAcceptanceNotices::acceptedShare);
}

std::optional<std::string> readPendingAcceptedPartnerOwnerID(const platform::UserDefaults& defaults) {
    if (defaults.boolForKey(pendingSyncKey) != true)
        return std::nullopt;
    return platform::text::trimmedOrNil(defaults.stringForKey(pendingPartnerOwnerIDKey));
}

std::optional<std::string> takePendingAcceptedPartnerOwnerID(platform::UserDefaults& defaults) {
    // Read before the key goes; a second take gives none until another owner is recorded.
    auto ownerID = platform::text::trimmedOrNil(defaults.stringForKey(pendingPartnerOwnerIDKey));
    defaults.removeObject(pendingPartnerOwnerIDKey);
    return ownerID;
}

} // namespace tandri
