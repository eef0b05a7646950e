#pragma once

#include <optional>
#include <string>

namespace platform {
struct Notification;
}

namespace tandri::ShareAcceptanceNotices {

// In-process notifications on the default centre, with no object. Each is
// posted after the slot it announces is written.
inline constexpr const char* acceptanceStarted = "KovaltShareAcceptanceStarted";
inline constexpr const char* acceptanceFailed = "KovaltShareAcceptanceFailed";
inline constexpr const char* acceptedShare = "KovaltAcceptedCloudKitShare";
inline constexpr const char* uninvitedShareLink = "KovaltUninvitedShareLink";

inline constexpr const char* ownerIDKey = "ownerID";
inline constexpr const char* messageKey = "message";

} // namespace tandri::ShareAcceptanceNotices

namespace tandri {

// The notice's "ownerID", trimmed; none when missing or blank.
std::optional<std::string> shareAcceptanceOwnerID(const platform::Notification& notification);
// The notice's "message" as posted, an empty one included.
std::optional<std::string> shareAcceptanceFailureMessage(const platform::Notification& notification);

} // namespace tandri
