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
    if (!defaults_->set(key, std::move(value)))
        logger_.error(std::string("could not save the setting \"") + key + "\"");
}

void SettingsStore::removeValue(const char* key) {
    if (!defaults_->removeObject(key))
        logger_.error(std::string("could not remove the setting \"") + key + "\"");
}

void SettingsStore::writeOptionalString(const char* key, const OptionalString& value) {
    if (value)
        writeValue(key, *value);
    else
        removeValue(key);
}

void SettingsStore::writeOptionalDate(const char* key, const OptionalDate& value) {
    if (value)
        writeValue(key, *value);
    else
        removeValue(key);
}

void SettingsStore::writeStringSet(const char* key, const std::set<std::string>& value) {
    writeValue(key, std::vector<std::string>(value.begin(), value.end()));
}

// The stored avatar is the normalised one; the property keeps what was assigned.
void SettingsStore::writeAvatar(const char* key, const OptionalAvatar& value) {
    if (const auto normalized = MemberAvatar::normalized(value))
        writeValue(key, platform::dataFromString(normalized->jsonText()));
    else
        removeValue(key);
}

void SettingsStore::assignOptionalDate(Property<OptionalDate>& property, const char* key,
                                       OptionalDate value) {
    assign(property, std::move(value), [&](const OptionalDate& v) { writeOptionalDate(key, v); });
}

void SettingsStore::assignOptionalString(Property<OptionalString>& property, const char* key,
                                         OptionalString value) {
    assign(property, std::move(value), [&](const OptionalString& v) { writeOptionalString(key, v); });
}

void SettingsStore::assignBool(Property<bool>& property, const char* key, bool value) {
    assign(property, value, [&](bool v) { writeValue(key, v); });
}

void SettingsStore::assignStringList(Property<std::vector<std::string>>& property, const char* key,
                                     std::vector<std::string> value) {
    assign(property, std::move(value), [&](const std::vector<std::string>& v) { writeValue(key, v); });
}

void SettingsStore::stampUnlessAdopting(void (SettingsStore::*setStamp)(OptionalDate)) {
    if (!isAdoptingRelayedSettings)
        (this->*setStamp)(platform::flooredToWholeSecond(now()));
}

void SettingsStore::setCurrentMemberID(std::string value) {
    assign(currentMemberID_, std::move(value),
           [&](const std::string& v) { writeValue(Keys::currentMemberID, v); });
}

void SettingsStore::setCurrentDisplayName(std::string value) {
    assign(currentDisplayName_, std::move(value), [&](const std::string& v) {
        const bool changed = v != currentDisplayName_.get();
        writeValue(Keys::currentDisplayName, v);
        if (changed)
            setCurrentProfileUpdatedAt(now());
    });
}

void SettingsStore::setCurrentAvatar(OptionalAvatar value) {
    assign(currentAvatar_, std::move(value), [&](const OptionalAvatar& v) {
        const bool changed = v != currentAvatar_.get();
        writeAvatar(Keys::currentAvatar, v);
        if (changed)
            setCurrentProfileUpdatedAt(now());
    });
}

void SettingsStore::setCurrentProfileUpdatedAt(OptionalDate value) {
    assignOptionalDate(currentProfileUpdatedAt_, Keys::currentProfileUpdatedAt, value);
}

void SettingsStore::setPartnerNoteName(std::string value) {
    assign(partnerNoteName_, std::move(value), [&](const std::string& v) {
        writeValue(Keys::partnerNoteName, v);
        stampUnlessAdopting(&SettingsStore::setPartnerNoteUpdatedAt);
    });
}

void SettingsStore::setPartnerShareOwnerID(OptionalString value) {
    assignOptionalString(partnerShareOwnerID_, Keys::partnerShareOwnerID, std::move(value));
}

void SettingsStore::setPartnerSyncedDisplayName(OptionalString value) {
    assignOptionalString(partnerSyncedDisplayName_, Keys::partnerSyncedDisplayName, std::move(value));
}

void SettingsStore::setPartnerSyncedAvatar(OptionalAvatar value) {
    assign(partnerSyncedAvatar_, std::move(value),
           [&](const OptionalAvatar& v) { writeAvatar(Keys::partnerSyncedAvatar, v); });
}

void SettingsStore::setPartnerAvatarOverride(OptionalAvatar value) {
    assign(partnerAvatarOverride_, std::move(value), [&](const OptionalAvatar& v) {
        writeAvatar(Keys::partnerAvatarOverride, v);
        stampUnlessAdopting(&SettingsStore::setPartnerNoteUpdatedAt);
    });
}

void SettingsStore::setHasCompletedInitialProfilePrompt(bool value) {
    assignBool(hasCompletedInitialProfilePrompt_, Keys::hasCompletedInitialProfilePrompt, value);
}

void SettingsStore::setHasPromptedPartnerNoteForCurrentPairing(bool value) {
    assignBool(hasPromptedPartnerNoteForCurrentPairing_, Keys::hasPromptedPartnerNoteForCurrentPairing,
               value);
}

void SettingsStore::setHasShownPairingSafetyNoticeForCurrentPairing(bool value) {
    assignBool(hasShownPairingSafetyNoticeForCurrentPairing_,
               Keys::hasShownPairingSafetyNoticeForCurrentPairing, value);
}

void SettingsStore::setSentInviteBackToOwnerID(OptionalString value) {
    assignOptionalString(sentInviteBackToOwnerID_, Keys::sentInviteBackToOwnerID, std::move(value));
}

void SettingsStore::setShareBackPromptShownForOwnerID(OptionalString value) {
    assignOptionalString(shareBackPromptShownForOwnerID_, Keys::shareBackPromptShownForOwnerID,
                         std::move(value));
}

void SettingsStore::setPendingShareAccessRequestURL(OptionalString value) {
    assignOptionalString(pendingShareAccessRequestURL_, Keys::pendingShareAccessRequestURL, std::move(value));
}

void SettingsStore::setPendingShareAccessRequestZoneOwnerIDs(std::vector<std::string> value) {
    assignStringList(pendingShareAccessRequestZoneOwnerIDs_, Keys::pendingShareAccessRequestZoneOwnerIDs,
                     std::move(value));
}

void SettingsStore::setHasResolvedExistingICloudDataPrompt(bool value) {
    assignBool(hasResolvedExistingICloudDataPrompt_, Keys::hasResolvedExistingICloudDataPrompt, value);
}

void SettingsStore::setOutgoingShareParticipantIDs(std::vector<std::string> value) {
    assignStringList(outgoingShareParticipantIDs_, Keys::outgoingShareParticipantIDs, std::move(value));
}

void SettingsStore::setPairingConflict(std::optional<TwoPersonPairingConflict> value) {
    assign(pairingConflict_, std::move(value), [&](const std::optional<TwoPersonPairingConflict>& v) {
        if (v)
            writeValue(Keys::pairingConflict,
                       platform::dataFromString(platform::json::serialize(v->toJson())));
        else
            removeValue(Keys::pairingConflict);
    });
}

void SettingsStore::setICloudSharingEnabled(bool value) {
    assignBool(iCloudSharingEnabled_, Keys::iCloudSharingEnabled, value);
}

void SettingsStore::setHasStartedPairing(bool value) {
    assignBool(hasStartedPairing_, Keys::hasStartedPairing, value);
}

void SettingsStore::setPairingDate(OptionalDate value) {
    assignOptionalDate(pairingDate_, Keys::pairingDate, value);
}

void SettingsStore::setPairingDateIsRecovered(bool value) {
    assignBool(pairingDateIsRecovered_, Keys::pairingDateIsRecovered, value);
}

void SettingsStore::setPairingClearedAt(OptionalDate value) {
    assignOptionalDate(pairingClearedAt_, Keys::pairingClearedAt, value);
}

void SettingsStore::setPairingConfirmedAt(OptionalDate value) {
    assignOptionalDate(pairingConfirmedAt_, Keys::pairingConfirmedAt, value);
}

void SettingsStore::setSelectedCalendarIDs(std::set<std::string> value) {
    assign(selectedCalendarIDs_, std::move(value),
           [&](const std::set<std::string>& v) { writeStringSet(Keys::selectedCalendarIDs, v); });
}

void SettingsStore::setDefaultVisibility(EventVisibility value) {
    assign(defaultVisibility_, value, [&](EventVisibility v) {
        writeValue(Keys::defaultVisibility, std::string(rawValue(v)));
        stampUnlessAdopting(&SettingsStore::setDefaultVisibilityUpdatedAt);
    });
}

void SettingsStore::setAppLanguage(AppLanguage value) {
    assign(appLanguage_, value, [&](AppLanguage v) {
        writeValue(Keys::appLanguage, std::string(rawValue(v)));
        stampUnlessAdopting(&SettingsStore::setAppLanguageUpdatedAt);
    });
}

void SettingsStore::setPartnerNoteUpdatedAt(OptionalDate value) {
    assignOptionalDate(partnerNoteUpdatedAt_, Keys::partnerNoteUpdatedAt, value);
}

void SettingsStore::setCalendarSelectionUpdatedAt(OptionalDate value) {
    assignOptionalDate(calendarSelectionUpdatedAt_, Keys::calendarSelectionUpdatedAt, value);
}

void SettingsStore::setDefaultVisibilityUpdatedAt(OptionalDate value) {
    assignOptionalDate(defaultVisibilityUpdatedAt_, Keys::defaultVisibilityUpdatedAt, value);
}

void SettingsStore::setAppLanguageUpdatedAt(OptionalDate value) {
    assignOptionalDate(appLanguageUpdatedAt_, Keys::appLanguageUpdatedAt, value);
}

void SettingsStore::setRelayedCalendarReferences(std::set<CalendarReference> value) {
    assign(relayedCalendarReferences_, std::move(value), [&](const std::set<CalendarReference>& v) {
        platform::json::OrderedJson references = platform::json::OrderedJson::array();
        for (const auto& reference : v) // the set's order is the references' order
            references.push_back(reference.toJson());
        writeValue(Keys::relayedCalendarReferences,
                   platform::dataFromString(platform::json::serialize(references)));
    });
}

void SettingsStore::setLastSyncAt(OptionalDate value) {
    assignOptionalDate(lastSyncAt_, Keys::lastSyncAt, value);
}

void SettingsStore::setLastSeenActivityAt(OptionalDate value) {
    assignOptionalDate(lastSeenActivityAt_, Keys::lastSeenActivityAt, value);
}

void SettingsStore::setMacUploadsOwnEventsAt(OptionalDate value) {
    assignOptionalDate(macUploadsOwnEventsAt_, Keys::macUploadsOwnEventsAt, value);
}

void SettingsStore::setLastNotifiedAt(OptionalDate value) {
    assignOptionalDate(lastNotifiedAt_, Keys::lastNotifiedAt, value);
}

void SettingsStore::setSeenPushRecordNames(std::vector<std::string> value) {
    assignStringList(seenPushRecordNames_, Keys::seenPushRecordNames, std::move(value));
}

void SettingsStore::setInvitationIDsWithLocalEventSeen(std::set<std::string> value) {
    assign(invitationIDsWithLocalEventSeen_, std::move(value), [&](const std::set<std::string>& v) {
        if (v != invitationIDsWithLocalEventSeen_.get())
            writeStringSet(Keys::invitationIDsWithLocalEventSeen, v);
    });
}

void SettingsStore::setLastOwnEventCalendarID(OptionalString value) {
    assignOptionalString(lastOwnEventCalendarID_, Keys::lastOwnEventCalendarID, std::move(value));
}

void SettingsStore::setLastReviewPromptAt(OptionalDate value) {
    assignOptionalDate(lastReviewPromptAt_, Keys::lastReviewPromptAt, value);
}

OptionalDate SettingsStore::effectivePartnerNoteUpdatedAt() const {
    if (partnerNoteUpdatedAt_.get())
        return partnerNoteUpdatedAt_.get();
    return hasPromptedPartnerNoteForCurrentPairing_.get() ? OptionalDate(platform::Date::distantPast())
                                                          : std::nullopt;
}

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
    return defaultVisibility_.get() != EventVisibility::fullDetails
               ? OptionalDate(platform::Date::distantPast())
               : std::nullopt;
}

OptionalDate SettingsStore::effectiveAppLanguageUpdatedAt() const {
    if (appLanguageUpdatedAt_.get())
        return appLanguageUpdatedAt_.get();
    return hasStoredAppLanguageChoice(*defaults_) ? OptionalDate(platform::Date::distantPast())
                                                  : std::nullopt;
}

} // namespace tandri
