/*
 * Writes each setting through to the persistent defaults and dates the ones that travel between
 * devices. A setter passes its property, key and new value to a shared helper, and the writeValue
 * overloads turn sets, avatars, conflicts and references into something the defaults can hold.
 * Settings with their own relayed update time may also pass a stamp setter, which
 * stampUnlessAdopting skips while another device's values are being taken over. The effective
 * getters at the end give a date to values that were stored without a stamp.
 */
#include "Tandri/Settings/SettingsStore.h"

#include "Tandri/Settings/SettingsKeys.h"

namespace tandri {

namespace Keys = SettingsKeys;
using OptionalDate = SettingsStore::OptionalDate;
using OptionalString = SettingsStore::OptionalString;
using OptionalAvatar = SettingsStore::OptionalAvatar;

// A failed write keeps the value in memory, and the next write that reaches
// the file carries it along; the log says which setting was not saved.
void SettingsStore::writeValue(const char* key, platform::DefaultsValue value) {
    // A failure is only logged, not thrown, so the code that called the setter does not learn of
    // it.
    if (!defaults_->set(key, std::move(value)))
        logger_.error(std::string("could not save the setting \"") + key + "\"");
}

void SettingsStore::removeValue(const char* key) {
    if (!defaults_->removeObject(key))
        logger_.error(std::string("could not remove the setting \"") + key + "\"");
}

// A set iterates in ascending order, so equal sets always produce equal arrays.
void SettingsStore::writeValue(const char* key, const std::set<std::string>& value) {
    writeValue(key, std::vector<std::string>(value.begin(), value.end()));
}

// The stored avatar is the normalised one; the property keeps what was assigned.
void SettingsStore::writeValue(const char* key, const OptionalAvatar& value) {
    // An avatar that normalises to nothing is stored as no avatar: its key is removed, so no older
    // avatar stays behind under it.
    if (const auto normalized = MemberAvatar::normalized(value))
        writeValue(key, platform::dataFromString(normalized->jsonText()));
    else
        removeValue(key);
}

void SettingsStore::writeValue(const char* key, const TwoPersonPairingConflict& value) {
    writeValue(key, platform::dataFromString(platform::json::serialize(value.toJson())));
}

void SettingsStore::writeValue(const char* key, const std::set<CalendarReference>& value) {
    // Starting from an explicit array stores an empty set as an empty array.
    platform::json::OrderedJson references = platform::json::OrderedJson::array();
    for (const auto& reference : value) // the set's order is the references' order
        references.push_back(reference.toJson());
    writeValue(key, platform::dataFromString(platform::json::serialize(references)));
}

// Takes the stamp setter as a member pointer so that one rule serves every dated setting. While
// relayed settings are being adopted no stamp is set, because stamping with the current time would
// make another device's value look like a fresh edit made here and let it win later merges. Stamps
// are whole seconds: 12:00:05.8 becomes 12:00:05.
void SettingsStore::stampUnlessAdopting(void (SettingsStore::*setStamp)(OptionalDate)) {
    if (!isAdoptingRelayedSettings)
        (this->*setStamp)(platform::flooredToWholeSecond(now()));
}

void SettingsStore::setCurrentMemberID(std::string value) {
    store(currentMemberID_, Keys::currentMemberID, std::move(value));
}

void SettingsStore::setCurrentDisplayName(std::string value) {
    assign(currentDisplayName_, std::move(value), [&](const std::string& v) {
        // The comparison relies on the property still holding the old value while this callback
        // runs. If the property were assigned first, no change would ever be seen and the profile
        // time would stay put.
        const bool changed = v != currentDisplayName_.get();
        writeValue(Keys::currentDisplayName, v);
        // Assigning the same name again writes the key but leaves the profile time alone, so an
        // unchanged profile does not look newer than it is.
        if (changed)
            setCurrentProfileUpdatedAt(now());
    });
}

void SettingsStore::setCurrentAvatar(OptionalAvatar value) {
    assign(currentAvatar_, std::move(value), [&](const OptionalAvatar& v) {
        // Compares the avatars as assigned, before normalisation, so two that differ only in what
        // normalisation removes still count as a change. The old value must still be in the
        // property here too.
        const bool changed = v != currentAvatar_.get();
        writeValue(Keys::currentAvatar, v);
        if (changed)
            setCurrentProfileUpdatedAt(now());
    });
}

void SettingsStore::setCurrentProfileUpdatedAt(OptionalDate value) {
    store(currentProfileUpdatedAt_, Keys::currentProfileUpdatedAt, value);
}

// Dates the whole partner note, which the avatar override shares, so editing the name also makes
// this device's override the one that wins a merge.
void SettingsStore::setPartnerNoteName(std::string value) {
    store(partnerNoteName_, Keys::partnerNoteName, std::move(value), &SettingsStore::setPartnerNoteUpdatedAt);
}

void SettingsStore::setPartnerShareOwnerID(OptionalString value) {
    store(partnerShareOwnerID_, Keys::partnerShareOwnerID, std::move(value));
}

void SettingsStore::setPartnerSyncedDisplayName(OptionalString value) {
    store(partnerSyncedDisplayName_, Keys::partnerSyncedDisplayName, std::move(value));
}

void SettingsStore::setPartnerSyncedAvatar(OptionalAvatar value) {
    store(partnerSyncedAvatar_, Keys::partnerSyncedAvatar, std::move(value));
}

// Uses the same stamp as the nickname; an override changed at noon beats a nickname changed
// elsewhere at eleven, and the nickname stored here goes along with it.
void SettingsStore::setPartnerAvatarOverride(OptionalAvatar value) {
    store(partnerAvatarOverride_, Keys::partnerAvatarOverride, std::move(value),
          &SettingsStore::setPartnerNoteUpdatedAt);
}

void SettingsStore::setHasCompletedInitialProfilePrompt(bool value) {
    store(hasCompletedInitialProfilePrompt_, Keys::hasCompletedInitialProfilePrompt, value);
}

void SettingsStore::setHasPromptedPartnerNoteForCurrentPairing(bool value) {
    store(hasPromptedPartnerNoteForCurrentPairing_, Keys::hasPromptedPartnerNoteForCurrentPairing, value);
}

void SettingsStore::setHasShownPairingSafetyNoticeForCurrentPairing(bool value) {
    store(hasShownPairingSafetyNoticeForCurrentPairing_, Keys::hasShownPairingSafetyNoticeForCurrentPairing,
          value);
}

void SettingsStore::setSentInviteBackToOwnerID(OptionalString value) {
    store(sentInviteBackToOwnerID_, Keys::sentInviteBackToOwnerID, std::move(value));
}

void SettingsStore::setShareBackPromptShownForOwnerID(OptionalString value) {
    store(shareBackPromptShownForOwnerID_, Keys::shareBackPromptShownForOwnerID, std::move(value));
}

void SettingsStore::setPendingShareAccessRequestURL(OptionalString value) {
    store(pendingShareAccessRequestURL_, Keys::pendingShareAccessRequestURL, std::move(value));
}

void SettingsStore::setPendingShareAccessRequestZoneOwnerIDs(std::vector<std::string> value) {
    store(pendingShareAccessRequestZoneOwnerIDs_, Keys::pendingShareAccessRequestZoneOwnerIDs,
          std::move(value));
}

void SettingsStore::setHasResolvedExistingICloudDataPrompt(bool value) {
    store(hasResolvedExistingICloudDataPrompt_, Keys::hasResolvedExistingICloudDataPrompt, value);
}

void SettingsStore::setOutgoingShareParticipantIDs(std::vector<std::string> value) {
    store(outgoingShareParticipantIDs_, Keys::outgoingShareParticipantIDs, std::move(value));
}

void SettingsStore::setPairingConflict(std::optional<TwoPersonPairingConflict> value) {
    store(pairingConflict_, Keys::pairingConflict, std::move(value));
}

void SettingsStore::setICloudSharingEnabled(bool value) {
    store(iCloudSharingEnabled_, Keys::iCloudSharingEnabled, value);
}

void SettingsStore::setHasStartedPairing(bool value) {
    store(hasStartedPairing_, Keys::hasStartedPairing, value);
}

// Has no update time because pairings are not merged by last edit: mergePairings compares the
// pairing days themselves.
void SettingsStore::setPairingDate(OptionalDate value) {
    store(pairingDate_, Keys::pairingDate, value);
}

void SettingsStore::setPairingDateIsRecovered(bool value) {
    store(pairingDateIsRecovered_, Keys::pairingDateIsRecovered, value);
}

// Passes on only the moment of the unpair. The pairing date and its confirmation have setters of
// their own, and a caller that wants them cleared must call those as well.
void SettingsStore::setPairingClearedAt(OptionalDate value) {
    store(pairingClearedAt_, Keys::pairingClearedAt, value);
}

// Matters in a merge only when it is not earlier than the recorded unpair; then it keeps an older
// pairing day alive.
void SettingsStore::setPairingConfirmedAt(OptionalDate value) {
    store(pairingConfirmedAt_, Keys::pairingConfirmedAt, value);
}

void SettingsStore::setPairingVanishSeenAt(OptionalDate value) {
    store(pairingVanishSeenAt_, Keys::pairingVanishSeenAt, value);
}

// Passes no stamp setter, unlike setDefaultVisibility, so this call by itself asks for no change
// to calendarSelectionUpdatedAt.
void SettingsStore::setSelectedCalendarIDs(std::set<std::string> value) {
    store(selectedCalendarIDs_, Keys::selectedCalendarIDs, std::move(value));
}

// Passing the stamp setter is what lets a choice made here beat an older one from another device.
void SettingsStore::setDefaultVisibility(EventVisibility value) {
    store(defaultVisibility_, Keys::defaultVisibility, value, &SettingsStore::setDefaultVisibilityUpdatedAt);
}

void SettingsStore::setAppLanguage(AppLanguage value) {
    store(appLanguage_, Keys::appLanguage, value, &SettingsStore::setAppLanguageUpdatedAt);
}

// The update times pass no stamp setter of their own, so a date given here is kept as given. That
// lets the same setter serve both a local edit and a date taken from another device.
void SettingsStore::setPartnerNoteUpdatedAt(OptionalDate value) {
    store(partnerNoteUpdatedAt_, Keys::partnerNoteUpdatedAt, value);
}

void SettingsStore::setCalendarSelectionUpdatedAt(OptionalDate value) {
    store(calendarSelectionUpdatedAt_, Keys::calendarSelectionUpdatedAt, value);
}

void SettingsStore::setDefaultVisibilityUpdatedAt(OptionalDate value) {
    store(defaultVisibilityUpdatedAt_, Keys::defaultVisibilityUpdatedAt, value);
}

void SettingsStore::setAppLanguageUpdatedAt(OptionalDate value) {
    store(appLanguageUpdatedAt_, Keys::appLanguageUpdatedAt, value);
}

// Kept apart from the selected IDs; effectiveCalendarSelectionUpdatedAt accepts either of the two
// as a sign that a selection exists.
void SettingsStore::setRelayedCalendarReferences(std::set<CalendarReference> value) {
    store(relayedCalendarReferences_, Keys::relayedCalendarReferences, std::move(value));
}

void SettingsStore::setLastSyncAt(OptionalDate value) {
    store(lastSyncAt_, Keys::lastSyncAt, value);
}

void SettingsStore::setLastSeenActivityAt(OptionalDate value) {
    store(lastSeenActivityAt_, Keys::lastSeenActivityAt, value);
}

// Takes the date as given; refreshMacHeartbeat does the rounding to a whole second before it
// calls.
void SettingsStore::setMacUploadsOwnEventsAt(OptionalDate value) {
    store(macUploadsOwnEventsAt_, Keys::macUploadsOwnEventsAt, value);
}

void SettingsStore::setLastNotifiedAt(OptionalDate value) {
    store(lastNotifiedAt_, Keys::lastNotifiedAt, value);
}

void SettingsStore::setSeenPushRecordNames(std::vector<std::string> value) {
    store(seenPushRecordNames_, Keys::seenPushRecordNames, std::move(value));
}

void SettingsStore::setInvitationIDsWithLocalEventSeen(std::set<std::string> value) {
    assign(invitationIDsWithLocalEventSeen_, std::move(value), [&](const std::set<std::string>& v) {
        // Skips the write when the set is unchanged, so assigning the same IDs again costs no
        // access to the defaults. The property must still hold the old set at this point.
        if (v != invitationIDsWithLocalEventSeen_.get())
            writeValue(Keys::invitationIDsWithLocalEventSeen, v);
    });
}

void SettingsStore::setLastOwnEventCalendarID(OptionalString value) {
    store(lastOwnEventCalendarID_, Keys::lastOwnEventCalendarID, std::move(value));
}

void SettingsStore::setLastReviewPromptAt(OptionalDate value) {
    store(lastReviewPromptAt_, Keys::lastReviewPromptAt, value);
}

// A real stamp comes first. Without one, a prompt already shown means the note may hold a choice,
// so it gets the distant past: present, yet beaten by any later stamp under pickNewerPart. If the
// prompt was not shown either, the result is absent.
OptionalDate SettingsStore::effectivePartnerNoteUpdatedAt() const {
    if (partnerNoteUpdatedAt_.get())
        return partnerNoteUpdatedAt_.get();
    return hasPromptedPartnerNoteForCurrentPairing_.get() ? OptionalDate(platform::Date::distantPast())
                                                          : std::nullopt;
}

// A stamp is returned even when the selection is empty, so clearing all calendars keeps its date.
// Only without a stamp does the content decide, and then either selected IDs or relayed references
// are enough.
OptionalDate SettingsStore::effectiveCalendarSelectionUpdatedAt() const {
    if (calendarSelectionUpdatedAt_.get())
        return calendarSelectionUpdatedAt_.get();
    const bool hasSelection =
        !selectedCalendarIDs_.get().empty() || !relayedCalendarReferences_.get().empty();
    return hasSelection ? OptionalDate(platform::Date::distantPast()) : std::nullopt;
}

OptionalDate SettingsStore::effectiveDefaultVisibilityUpdatedAt() const {
    if (defaultVisibilityUpdatedAt_.get())
        return defaultVisibilityUpdatedAt_.get();
    // An unstamped fullDetails cannot be told from a setting nobody touched, so it gives absent;
    // any other unstamped value must have been chosen and gets the distant past.
    return defaultVisibility_.get() != EventVisibility::fullDetails
               ? OptionalDate(platform::Date::distantPast())
               : std::nullopt;
}

OptionalDate SettingsStore::effectiveAppLanguageUpdatedAt() const {
    if (appLanguageUpdatedAt_.get())
        return appLanguageUpdatedAt_.get();
    // Asks the defaults and not the property, because appLanguage_ holds some language whether or
    // not the user picked one.
    return hasStoredAppLanguageChoice(*defaults_) ? OptionalDate(platform::Date::distantPast())
                                                  : std::nullopt;
}

} // namespace tandri
