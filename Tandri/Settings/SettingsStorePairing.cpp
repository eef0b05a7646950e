// The pairing bookkeeping of the settings store and how the partner is named
// and drawn. Every change goes through the setters, so keys, stamps and
// observers follow the setter rule.
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsKeys.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"

namespace tandri {

// Resets the partner, prompt and pairing fields through their setters, leaving the user's own
// profile, calendar selection, visibility and language alone. Observers are notified setter by
// setter, so one may see a half-cleared state; the change count goes up before the rest.
void SettingsStore::clearPairing() {
    setLocalPairingChangeCount(localPairingChangeCount_.get() + 1);
    setICloudSharingEnabled(false);
    setHasStartedPairing(false);
    setPartnerShareOwnerID(std::nullopt);
    setPartnerNoteName("");
    setHasPromptedPartnerNoteForCurrentPairing(false);
    setHasShownPairingSafetyNoticeForCurrentPairing(false);
    setPartnerSyncedDisplayName(std::nullopt);
    setPartnerSyncedAvatar(std::nullopt);
    setPartnerAvatarOverride(std::nullopt);
    setOutgoingShareParticipantIDs({});
    setPairingConflict(std::nullopt);
    setSentInviteBackToOwnerID(std::nullopt);
    setShareBackPromptShownForOwnerID(std::nullopt);
    clearPendingShareAccessRequest();
    const platform::Date clearedAt = now();
    setPairingDate(std::nullopt);
    setPairingDateIsRecovered(false);
    setPairingConfirmedAt(std::nullopt);
    setPairingVanishSeenAt(std::nullopt);
    // Outlives the reset because buildRelayedSettings sends it on and adoptPairing weighs relayed
    // pairings against it. Flooring turns 10:15:30.8 into 10:15:30.
    setPairingClearedAt(platform::flooredToWholeSecond(clearedAt));
}

void SettingsStore::clearPendingShareAccessRequest() {
    setPendingShareAccessRequestURL(std::nullopt);
    setPendingShareAccessRequestZoneOwnerIDs({});
}

// A recorded day stays even when it is marked as recovered. A new one starts unconfirmed and not
// recovered, which lets buildRelayedSettings send it.
void SettingsStore::recordPairingDateIfMissing(platform::Date date, const platform::Calendar& calendar) {
    if (pairingDate_.get())
        return;
    setPairingDate(calendar.startOfDay(date));
    setPairingDateIsRecovered(false);
    setPairingConfirmedAt(std::nullopt);
}

void SettingsStore::setCalendarSelected(const std::string& calendarID, bool selected) {
    std::set<std::string> ids = selectedCalendarIDs_.get();
    if (selected)
        ids.insert(calendarID);
    else
        ids.erase(calendarID);
    // Written directly rather than through setSelectedCalendarIDs, because the result of the
    // assignment below decides whether observers still need an explicit notification.
    writeValue(SettingsKeys::selectedCalendarIDs, ids);
    // Observers hear of every call, also one that changes nothing.
    if (!selectedCalendarIDs_.set(std::move(ids)))
        selectedCalendarIDs_.notify();
    if (!isAdoptingRelayedSettings)
        setCalendarSelectionUpdatedAt(platform::flooredToWholeSecond(now()));
}

std::string SettingsStore::partnerFallbackName() const {
    return appLanguage_.get() == AppLanguage::chinese ? "对方" : "Partner";
}

// The argument order is the precedence: a blank note gives way to the synced name, and the
// fallback follows the app language.
std::string SettingsStore::partnerDisplayName() const {
    return firstNonEmptyTrimmedNameOrFallback(partnerNoteName_.get(), partnerSyncedDisplayName_.get(),
                                              partnerFallbackName());
}

std::string SettingsStore::partnerDisplayNameWithNote() const {
    const std::string base =
        platform::text::trimmedOrNil(partnerSyncedDisplayName_.get()).value_or(partnerFallbackName());
    // Both names are compared trimmed, so the synced name " Ann " with the note "Ann" gives just
    // "Ann", while the note "Annie" is added to it.
    const std::string note = platform::text::trimmed(partnerNoteName_.get());
    if (note.empty() || note == base)
        return base;
    return KovaltStrings{appLanguage_.get()}.nameWithNote(base, note);
}

SettingsStore::OptionalAvatar SettingsStore::partnerAvatar() const {
    // Normalizing first lets an override that holds no usable avatar fall through to the synced
    // one.
    if (auto override = MemberAvatar::normalized(partnerAvatarOverride_.get()))
        return override;
    return MemberAvatar::normalized(partnerSyncedAvatar_.get());
}

} // namespace tandri
