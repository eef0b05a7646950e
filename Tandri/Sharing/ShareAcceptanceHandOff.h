#pragma once

#include <optional>
#include <string>

namespace platform {
class NotificationCenter;
class UserDefaults;
} // namespace platform

namespace tandri::ShareAcceptanceHandOff {

// How the next foreground sync learns that a share was accepted, and whose:
// the flag stays true until the application shell's sync consumes it.
inline constexpr const char* pendingSyncKey = "KovaltPendingAcceptedCloudKitShareSync";
inline constexpr const char* pendingPartnerOwnerIDKey = "KovaltPendingAcceptedPartnerOwnerID";

} // namespace tandri::ShareAcceptanceHandOff

namespace tandri {

// Raises the flag, stores a non-blank owner ID as given (a blank one leaves
// an earlier value in place) and posts "KovaltAcceptedCloudKitShare".
void recordAcceptedShareForSync(const std::optional<std::string>& ownerID, platform::UserDefaults& defaults,
                                platform::NotificationCenter& center);

// The stored owner, trimmed, while the flag is raised; removes nothing.
std::optional<std::string> readPendingAcceptedPartnerOwnerID(const platform::UserDefaults& defaults);

// The stored owner, trimmed; the key is removed whatever it held. The flag is left alone.
std::optional<std::string> takePendingAcceptedPartnerOwnerID(platform::UserDefaults& defaults);

} // namespace tandri
