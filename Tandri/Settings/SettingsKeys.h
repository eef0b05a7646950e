/*
 * Holds the key strings under which the settings are persisted, and the list of keys that a
 * migration clears. SettingsStore passes these constants to its defaults on every write and
 * removal, so changing a string cuts the setting off from the value already stored under the old
 * one.
 */
#pragma once

#include <array>

namespace tandri::SettingsKeys {

// Each persisted setting lives under the key of its own name.
inline constexpr const char* currentMemberID = "currentMemberID";
inline constexpr const char* currentDisplayName = "currentDisplayName";
inline constexpr const char* currentICloudEmailAddress = "currentICloudEmailAddress";
// Shares one update time, partnerNoteUpdatedAt, with partnerAvatarOverride, because the two are
// relayed as a single note.
inline constexpr const char* partnerNoteName = "partnerNoteName";
inline constexpr const char* partnerShareOwnerID = "partnerShareOwnerID";
inline constexpr const char* partnerSyncedDisplayName = "partnerSyncedDisplayName";
inline constexpr const char* currentAvatar = "currentAvatar";
// Covers the display name and the avatar together; a change to either one moves it.
inline constexpr const char* currentProfileUpdatedAt = "currentProfileUpdatedAt";
inline constexpr const char* partnerSyncedAvatar = "partnerSyncedAvatar";
inline constexpr const char* partnerAvatarOverride = "partnerAvatarOverride";
// Like the member ID, display name and avatar of the user, this key is not in
// removedByLegacyMigration, so that list leaves the user's own profile in place.
inline constexpr const char* hasCompletedInitialProfilePrompt = "hasCompletedInitialProfilePrompt";
// Also read as evidence of an older note: when it is true and partnerNoteUpdatedAt is absent, the
// note is dated to the distant past.
inline constexpr const char* hasPromptedPartnerNoteForCurrentPairing =
    "hasPromptedPartnerNoteForCurrentPairing";
inline constexpr const char* hasShownPairingSafetyNoticeForCurrentPairing =
    "hasShownPairingSafetyNoticeForCurrentPairing";
inline constexpr const char* sentInviteBackToOwnerID = "sentInviteBackToOwnerID";
inline constexpr const char* shareBackPromptShownForOwnerID = "shareBackPromptShownForOwnerID";
inline constexpr const char* pendingShareAccessRequestURL = "pendingShareAccessRequestURL";
inline constexpr const char* pendingShareAccessRequestZoneOwnerIDs = "pendingShareAccessRequestZoneOwnerIDs";
inline constexpr const char* hasResolvedExistingICloudDataPrompt = "hasResolvedExistingICloudDataPrompt";
inline constexpr const char* outgoingShareParticipantIDs = "outgoingShareParticipantIDs";
// Stored as the bytes of a JSON text, not as a native defaults value.
inline constexpr const char* pairingConflict = "pairingConflict";
inline constexpr const char* iCloudSharingEnabled = "iCloudSharingEnabled";
inline constexpr const char* hasStartedPairing = "hasStartedPairing";
inline constexpr const char* pairingDate = "pairingDate";
inline constexpr const char* pairingDateIsRecovered = "pairingDateIsRecovered";
inline constexpr const char* pairingClearedAt = "pairingClearedAt";
inline constexpr const char* pairingConfirmedAt = "pairingConfirmedAt";
inline constexpr const char* pairingVanishSeenAt = "pairingVanishSeenAt";
// A set stored as a string array in ascending order, so the same selection is written the same way
// each time.
inline constexpr const char* selectedCalendarIDs = "selectedCalendarIDs";
inline constexpr const char* defaultVisibility = "defaultVisibility";
inline constexpr const char* appLanguage = "appLanguage";
// This and the three update times below date the parts of the relayed settings. They may be absent
// beside a stored value, in which case the store's effective getters decide what date applies.
inline constexpr const char* partnerNoteUpdatedAt = "partnerNoteUpdatedAt";
inline constexpr const char* calendarSelectionUpdatedAt = "calendarSelectionUpdatedAt";
inline constexpr const char* defaultVisibilityUpdatedAt = "defaultVisibilityUpdatedAt";
inline constexpr const char* appLanguageUpdatedAt = "appLanguageUpdatedAt";
// Stored as the bytes of a JSON array, in the order of the set.
inline constexpr const char* relayedCalendarReferences = "relayedCalendarReferences";
inline constexpr const char* lastSyncAt = "lastSyncAt";
// Needs no update time beside it, since the setting is itself a date and a merge takes the later
// one.
inline constexpr const char* lastSeenActivityAt = "lastSeenActivityAt";
// Holds whole seconds when the relay writes it, and the relay renews it once it is a day old.
inline constexpr const char* macUploadsOwnEventsAt = "macUploadsOwnEventsAt";
inline constexpr const char* lastNotifiedAt = "lastNotifiedAt";
inline constexpr const char* seenPushRecordNames = "seenPushRecordNames";
inline constexpr const char* invitationIDsWithLocalEventSeen = "invitationIDsWithLocalEventSeen";
inline constexpr const char* lastOwnEventCalendarID = "lastOwnEventCalendarID";
inline constexpr const char* reviewPromptedMoments = "reviewPromptedMoments";
inline constexpr const char* lastReviewPromptAt = "lastReviewPromptAt";

// The earlier storage layout: its marker, and the flag that asks the root
// view for a one-time purge of the local data kept in that layout.
inline constexpr const char* legacyLocalOwnerID = "currentLocalOwnerID";
// Missing from the list below on purpose of its role: removing the listed keys leaves the request
// for the purge standing.
inline constexpr const char* needsLegacyLocalDataPurge = "needsLegacyLocalDataPurge";

// What the migration removes from a store of the earlier layout, in order.
inline constexpr std::array<const char*, 17> removedByLegacyMigration{
    legacyLocalOwnerID,
    "pairingID",
    "partnerICloudEmailAddresses",
    "inactiveSharedOwnerIDs",
    "KovaltPendingAcceptedPartnerICloudEmailAddress",
    partnerShareOwnerID,
    partnerSyncedDisplayName,
    partnerNoteName,
    partnerSyncedAvatar,
    partnerAvatarOverride,
    outgoingShareParticipantIDs,
    hasStartedPairing,
    pairingDate,
    hasPromptedPartnerNoteForCurrentPairing,
    hasShownPairingSafetyNoticeForCurrentPairing,
    hasResolvedExistingICloudDataPrompt,
    lastSyncAt,
};

} // namespace tandri::SettingsKeys
