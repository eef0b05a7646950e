#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Cloud/CloudKitMemberProfile.h"
#include "Tandri/Model/MemberAvatar.h"

#include <optional>
#include <string>

namespace tandri {

// The settings values that existing iCloud data gives back.
struct ExistingICloudDataRecoveredState {
    // The start of the root's creation day; none for a creation time after now.
    std::optional<platform::Date> pairingDate;
    // The cloud profile's name, trimmed; none when blank.
    std::optional<std::string> displayName;
    // Only with a display name: a profile with a blank name gives nothing back.
    std::optional<MemberAvatar> avatar;

    ExistingICloudDataRecoveredState(const std::optional<platform::Date>& rootCreatedAt,
                                     const std::optional<CloudKitMemberProfile>& profile, platform::Date now,
                                     const platform::Calendar& calendar);
    // The profile's part alone: never a pairing date.
    explicit ExistingICloudDataRecoveredState(const std::optional<CloudKitMemberProfile>& profile);

    bool operator==(const ExistingICloudDataRecoveredState&) const = default;
};

} // namespace tandri
