#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/MemberAvatar.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// A member's profile as the cloud carries it: what the member shows the partner.
struct CloudKitMemberProfile {
    std::string ownerMemberID;
    std::string displayName;
    // When the member last changed name or avatar: decides between a local and a cloud copy.
    platform::Date updatedAt;
    std::optional<MemberAvatar> avatar;

    bool operator==(const CloudKitMemberProfile&) const = default;
};

// Trimmed of white space and line breaks; unchanged when nothing would be left.
std::string normalizedMemberID(const std::string& memberID);
// Trimmed of white space and line breaks; "Partner" when nothing is left.
std::string normalizedProfileDisplayName(const std::string& displayName);

// The partner's name from fetched profiles: of the member's profiles that
// have a name, the latest (on equal times the owner ID first in text order,
// then list order), trimmed; none for an absent or blank member ID.
std::optional<std::string> syncedDisplayNameFromProfiles(const std::vector<CloudKitMemberProfile>& profiles,
                                                         const std::optional<std::string>& memberID);
// The normalised avatar of the member's latest profile, the first in list
// order on equal times; none for an absent or blank member ID.
std::optional<MemberAvatar> syncedAvatarFromProfiles(const std::vector<CloudKitMemberProfile>& profiles,
                                                     const std::optional<std::string>& memberID);

} // namespace tandri
