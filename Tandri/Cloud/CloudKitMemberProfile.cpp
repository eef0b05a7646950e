/*
 * Normalises member IDs and display names, and picks a member's name and avatar from a list of
 * profiles. Both lookups filter with profilesOf and prefer the latest updatedAt. The name lookup
 * drops profiles with blank names first while the avatar lookup keeps them, so name and avatar can
 * come from different profiles.
 */
#include "Tandri/Cloud/CloudKitMemberProfile.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>

namespace tandri {

namespace {
// The profiles of the member, when the trimmed member ID names one.
std::vector<const CloudKitMemberProfile*> profilesOf(const std::vector<CloudKitMemberProfile>& profiles,
                                                     const std::optional<std::string>& memberID) {
    std::vector<const CloudKitMemberProfile*> owned;
    const auto wanted = platform::text::trimmedOrNil(memberID);
    if (!wanted)
        return owned;
    // Both sides are compared trimmed, so " m1 " matches "m1". The pointers refer into the
    // caller's list and are valid only while it is unchanged.
    for (const auto& profile : profiles)
        if (platform::text::trimmed(profile.ownerMemberID) == *wanted)
            owned.push_back(&profile);
    return owned;
}
} // namespace

std::string normalizedMemberID(const std::string& memberID) {
    return platform::text::trimmedOrNil(memberID).value_or(memberID);
}

std::string normalizedProfileDisplayName(const std::string& displayName) {
    return platform::text::trimmedOrNil(displayName).value_or("Partner");
}

std::optional<std::string> syncedDisplayNameFromProfiles(const std::vector<CloudKitMemberProfile>& profiles,
                                                         const std::optional<std::string>& memberID) {
    auto named = profilesOf(profiles, memberID);
    // Done before choosing the latest, so a newer blank name does not hide an older real one:
    // blank at time 20 and "Ana" at time 10 give "Ana".
    std::erase_if(named,
                  [](const auto* profile) { return !platform::text::trimmedOrNil(profile->displayName); });
    std::stable_sort(named.begin(), named.end(), [](const auto* a, const auto* b) {
        if (a->updatedAt != b->updatedAt)
            return a->updatedAt > b->updatedAt;
        // Owner IDs can still differ here, because they were matched only after trimming.
        return platform::text::compareCanonical(a->ownerMemberID, b->ownerMemberID) < 0;
    });
    if (named.empty())
        return std::nullopt;
    return platform::text::trimmed(named.front()->displayName);
}

std::optional<MemberAvatar> syncedAvatarFromProfiles(const std::vector<CloudKitMemberProfile>& profiles,
                                                     const std::optional<std::string>& memberID) {
    const CloudKitMemberProfile* latest = nullptr;
    // The strict comparison keeps the earlier entry on equal times.
    for (const auto* profile : profilesOf(profiles, memberID))
        if (!latest || profile->updatedAt > latest->updatedAt)
            latest = profile;
    // Only the latest profile counts: if it has no avatar, an older profile's avatar is not used
    // instead.
    return latest ? MemberAvatar::normalized(latest->avatar) : std::nullopt;
}

} // namespace tandri
