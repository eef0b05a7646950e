/*
 * Derives restorable settings values from a root creation time and a cloud profile; the longer
 * constructor lets the shorter one handle the profile, then adds the date.
 */
#include "Tandri/Sharing/ExistingICloudDataRecoveredState.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

ExistingICloudDataRecoveredState::ExistingICloudDataRecoveredState(
    const std::optional<platform::Date>& rootCreatedAt, const std::optional<CloudKitMemberProfile>& profile,
    platform::Date now, const platform::Calendar& calendar)
    : ExistingICloudDataRecoveredState(profile) {
    // A creation time equal to now still counts; a later one leaves the date empty.
    if (rootCreatedAt && *rootCreatedAt <= now)
        pairingDate = calendar.startOfDay(*rootCreatedAt);
}

ExistingICloudDataRecoveredState::ExistingICloudDataRecoveredState(
    const std::optional<CloudKitMemberProfile>& profile) {
    if (!profile)
        return;
    displayName = platform::text::trimmedOrNil(profile->displayName);
    if (displayName)
        avatar = MemberAvatar::normalized(profile->avatar);
}

} // namespace tandri
