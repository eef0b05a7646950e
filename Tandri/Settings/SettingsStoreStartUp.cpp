// Start-up of the settings store: the legacy migration, then every property
// loaded from its key with the fallback for what is missing or unreadable.
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/SettingsKeys.h"
#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

namespace Keys = SettingsKeys;

namespace {

// Both an absent key and a JsonDecodingError from the decoder give none, so callers treat missing
// and unreadable data alike. The result type wraps whatever the decoder returns, which lets one
// helper serve avatars, the pairing conflict and the calendar references.
template <class Decode>
auto decodedData(const platform::UserDefaults& defaults, const char* key, Decode decode)
    -> std::optional<decltype(decode(std::string()))> {
    const auto data = defaults.dataForKey(key);
    if (!data)
        return std::nullopt;
    // Only JSON decoding errors count as unreadable data. Any other exception passes through load
    // and out of the store's constructor.
    try {
        return decode(platform::stringFromData(*data));
    } catch (const platform::json::JsonDecodingError&) {
        return std::nullopt;
    }
}

// Equal references collapse into one. An exception from a single element abandons those already
// collected, so the caller gets the whole set or nothing.
std::set<CalendarReference> decodeReferences(const std::string& text) {
    const auto json = platform::json::parse(text);
    // Valid JSON of the wrong shape, such as an object, must raise the same error type that
    // decodedData catches; otherwise it would end the start-up instead of taking the fallback.
    if (!json.is_array())
        throw platform::json::JsonDecodingError("calendar references: expected an array");
    std::set<CalendarReference> references;
    for (const auto& element : json)
        references.insert(CalendarReference::fromJson(element));
    return references;
}

// An absent key gives an empty set; repeated strings collapse and the stored order is lost.
std::set<std::string> stringSet(const platform::UserDefaults& defaults, const char* key) {
    const auto strings = defaults.stringArrayForKey(key).value_or(std::vector<std::string>{});
    return std::set<std::string>(strings.begin(), strings.end());
}

} // namespace

SettingsStore::SettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                             const platform::DeviceEnvironment& environment)
    : defaults_(std::move(defaults)), clock_(environment.clock),
      logger_(platform::ProcessInfo::current().bundleIdentifier, "Settings") {
    // The migration has to come before load, so that the keys it removes are already gone and
    // their properties take the fallbacks instead of legacy values.
    migrateLegacyLayout();
    load(environment.preferredLanguages);
}

void SettingsStore::migrateLegacyLayout() {
    // The presence of this key alone marks the legacy layout; its value is not looked at.
    if (!defaults_->stringForKey(Keys::legacyLocalOwnerID))
        return;
    for (const char* key : Keys::removedByLegacyMigration)
        removeValue(key);
    // No local data is purged here; the request is only recorded under this key.
    writeValue(Keys::needsLegacyLocalDataPurge, true);
}

// Properties are read one by one, so a missing value falls back alone and leaves the others as
// stored. One order matters: the display name must be set before the profile prompt flag, whose
// branch tests it.
void SettingsStore::load(const std::vector<std::string>& preferredLanguages) {
    const platform::UserDefaults& d = *defaults_;
    const auto string = [&](const char* key) { return d.stringForKey(key); };
    const auto trimmedString = [&](const char* key) {
        return platform::text::trimmedOrNil(d.stringForKey(key));
    };
    const auto flag = [&](const char* key, bool fallback) { return d.boolForKey(key).value_or(fallback); };
    const auto date = [&](const char* key) { return d.dateForKey(key); };
    // Unlike stringSet, this keeps the stored order and any duplicates.
    const auto strings = [&](const char* key) {
        return d.stringArrayForKey(key).value_or(std::vector<std::string>{});
    };
    const auto avatar = [&](const char* key) { return decodedData(d, key, MemberAvatar::fromJsonText); };

    // A member without a stored ID gets this fixed one, so the property holds a text rather than
    // none.
    currentMemberID_.set(trimmedString(Keys::currentMemberID).value_or("local-user"));
    currentDisplayName_.set(trimmedString(Keys::currentDisplayName).value_or(""));
    // Read as stored, without the trimming that the names around it get.
    currentICloudEmailAddress_ = string(Keys::currentICloudEmailAddress).value_or("");
    partnerNoteName_.set(trimmedString(Keys::partnerNoteName).value_or(""));
    partnerShareOwnerID_.set(string(Keys::partnerShareOwnerID));
    partnerSyncedDisplayName_.set(trimmedString(Keys::partnerSyncedDisplayName));
    currentAvatar_.set(avatar(Keys::currentAvatar));
    currentProfileUpdatedAt_.set(date(Keys::currentProfileUpdatedAt));
    partnerSyncedAvatar_.set(avatar(Keys::partnerSyncedAvatar));
    partnerAvatarOverride_.set(avatar(Keys::partnerAvatarOverride));
    // A finished profile prompt needs a name; without one the prompt comes back.
    if (flag(Keys::hasCompletedInitialProfilePrompt, false)) {
        // With a stored true and an empty name, false is written back to the defaults and the
        // property is left untouched.
        if (currentDisplayName_.get().empty())
            writeValue(Keys::hasCompletedInitialProfilePrompt, false);
        else
            hasCompletedInitialProfilePrompt_.set(true);
    }
    hasPromptedPartnerNoteForCurrentPairing_.set(flag(Keys::hasPromptedPartnerNoteForCurrentPairing, false));
    hasShownPairingSafetyNoticeForCurrentPairing_.set(
        flag(Keys::hasShownPairingSafetyNoticeForCurrentPairing, false));
    sentInviteBackToOwnerID_.set(trimmedString(Keys::sentInviteBackToOwnerID));
    shareBackPromptShownForOwnerID_.set(trimmedString(Keys::shareBackPromptShownForOwnerID));
    pendingShareAccessRequestURL_.set(trimmedString(Keys::pendingShareAccessRequestURL));
    pendingShareAccessRequestZoneOwnerIDs_.set(strings(Keys::pendingShareAccessRequestZoneOwnerIDs));
    hasResolvedExistingICloudDataPrompt_.set(flag(Keys::hasResolvedExistingICloudDataPrompt, false));
    outgoingShareParticipantIDs_.set(strings(Keys::outgoingShareParticipantIDs));
    // Parsing happens inside the decoder, so that malformed JSON is caught by decodedData and
    // reads as no conflict.
    pairingConflict_.set(decodedData(d, Keys::pairingConflict, [](const std::string& text) {
        return TwoPersonPairingConflict::fromJson(platform::json::parse(text));
    }));
    // The one flag here that falls back to true. A stored false still wins, because the fallback
    // only replaces a missing value.
    iCloudSharingEnabled_.set(flag(Keys::iCloudSharingEnabled, true));
    hasStartedPairing_.set(flag(Keys::hasStartedPairing, false));
    pairingDate_.set(date(Keys::pairingDate));
    pairingDateIsRecovered_.set(flag(Keys::pairingDateIsRecovered, false));
    pairingClearedAt_.set(date(Keys::pairingClearedAt));
    pairingConfirmedAt_.set(date(Keys::pairingConfirmedAt));
    pairingVanishSeenAt_.set(date(Keys::pairingVanishSeenAt));
    selectedCalendarIDs_.set(stringSet(d, Keys::selectedCalendarIDs));
    // Two fallbacks follow each other: a missing key becomes an empty text, and a text that
    // matches no visibility becomes fullDetails.
    defaultVisibility_.set(fromRawValue<EventVisibility>(string(Keys::defaultVisibility).value_or(""))
                               .value_or(EventVisibility::fullDetails));
    appLanguage_.set(resolveAppLanguage(d, preferredLanguages));
    partnerNoteUpdatedAt_.set(date(Keys::partnerNoteUpdatedAt));
    calendarSelectionUpdatedAt_.set(date(Keys::calendarSelectionUpdatedAt));
    defaultVisibilityUpdatedAt_.set(date(Keys::defaultVisibilityUpdatedAt));
    appLanguageUpdatedAt_.set(date(Keys::appLanguageUpdatedAt));
    // Unreadable references end up as an empty set, just like missing ones.
    relayedCalendarReferences_.set(decodedData(d, Keys::relayedCalendarReferences, decodeReferences)
                                       .value_or(std::set<CalendarReference>{}));
    lastSyncAt_.set(date(Keys::lastSyncAt));
    lastSeenActivityAt_.set(date(Keys::lastSeenActivityAt));
    macUploadsOwnEventsAt_.set(date(Keys::macUploadsOwnEventsAt));
    lastNotifiedAt_.set(date(Keys::lastNotifiedAt));
    seenPushRecordNames_.set(strings(Keys::seenPushRecordNames));
    invitationIDsWithLocalEventSeen_.set(stringSet(d, Keys::invitationIDsWithLocalEventSeen));
    // Names that match no moment are skipped singly, so the known ones survive. The loop adds to
    // the member instead of replacing it and so relies on it being empty when load starts.
    for (const auto& name : strings(Keys::reviewPromptedMoments))
        if (const auto moment = fromRawValue<ReviewPromptMoment>(name))
            reviewPromptedMoments_.insert(*moment);
    // Written back through their setters: what was read, or the key removed.
    setLastReviewPromptAt(date(Keys::lastReviewPromptAt));
    setLastOwnEventCalendarID(string(Keys::lastOwnEventCalendarID));
}

} // namespace tandri
