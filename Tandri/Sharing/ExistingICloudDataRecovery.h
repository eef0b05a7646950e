#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitMemberProfile.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ExistingICloudDataSnapshot.h"

#include <optional>
#include <string>

// Bringing back what an earlier installation left in iCloud. None of these
// throws: a failed look-up is logged and counts as nothing found.
namespace tandri {

// What the own zone says of the user: when its root was made, and the own profile.
struct ExistingICloudIdentity {
    std::optional<platform::Date> rootCreatedAt;
    std::optional<CloudKitMemberProfile> profile;
};

// Sets lookupFailed when the zone list could not be read, and then answers false.
bool privateCoupleSpaceZoneExists(
    CloudKitCoupleSpaceService& service, bool& lookupFailed,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// Each look-up runs, also after an earlier one failed.
ExistingICloudDataSnapshot existingICloudDataSnapshot(
    CloudKitCoupleSpaceService& service,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

ExistingICloudIdentity fetchExistingICloudIdentity(
    CloudKitCoupleSpaceService& service, const std::string& memberID,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// The reading half of a restore, for any thread: the signed-in user's record
// name while the member ID is the placeholder (none when that fails, and then
// nothing more is read), then what the own zone says of that member.
struct ExistingICloudLookUp {
    std::optional<std::string> memberID;
    ExistingICloudIdentity identity;
};
ExistingICloudLookUp lookUpExistingICloudIdentity(
    CloudKitCoupleSpaceService& service, const std::string& currentMemberID,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// Main thread: the writing halves of the two restores below.
void applyExistingICloudData(const ExistingICloudLookUp& found, SettingsStore& settings,
                             const platform::Calendar& calendar);
bool applyExistingICloudProfile(const ExistingICloudLookUp& found, SettingsStore& settings);

// Main thread. Learns the member ID first while it is the placeholder, and does
// nothing when that fails; then the pairing date and the profile, a cloud name
// overwriting the local one. The calendar gives the pairing day.
void restoreFromExistingICloudData(
    CloudKitCoupleSpaceService& service, SettingsStore& settings, const platform::Calendar& calendar,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

// Main thread. The profile only, and only over a blank local name; whether it wrote it.
bool restoreProfileFromExistingICloudData(
    CloudKitCoupleSpaceService& service, SettingsStore& settings,
    const platform::CancellationToken& cancellation = platform::CancellationToken::none());

} // namespace tandri
