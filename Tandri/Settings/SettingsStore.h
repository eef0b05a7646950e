#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/App/ReviewPromptMoment.h"
#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Model/EventVisibility.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Settings/CalendarReference.h"
#include "Tandri/Settings/OwnRelayedSettings.h"
#include "Tandri/Sharing/TwoPersonPairingConflict.h"
#include "Tandri/Sync/SyncPhase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace tandri {

// Every user setting, the pairing bookkeeping and the state of the running
// sync. Each persisted property is written to its user-defaults key on every
// assignment; observers hear of an assignment only when the value changed.
// One instance for the life of the process, used on the main thread only.
class SettingsStore {
public:
    template <class T> using Property = platform::Observable<T>;
    using OptionalDate = std::optional<platform::Date>;
    using OptionalString = std::optional<std::string>;
    using OptionalAvatar = std::optional<MemberAvatar>;

    // Loads every setting, first clearing out the keys of the earlier storage
    // layout. Cannot fail: what is missing or unreadable falls back.
    SettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                  const platform::DeviceEnvironment& environment);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Own identity and profile.
    const Property<std::string>& currentMemberID() const { return currentMemberID_; }
    void setCurrentMemberID(std::string value);
    const Property<std::string>& currentDisplayName() const { return currentDisplayName_; }
    // A different name also sets currentProfileUpdatedAt to now, exactly.
    void setCurrentDisplayName(std::string value);
    // Loaded at start-up only.
    const std::string& currentICloudEmailAddress() const { return currentICloudEmailAddress_; }
    const Property<OptionalAvatar>& currentAvatar() const { return currentAvatar_; }
    // A different avatar also sets currentProfileUpdatedAt to now, exactly.
    void setCurrentAvatar(OptionalAvatar value);
    const Property<OptionalDate>& currentProfileUpdatedAt() const { return currentProfileUpdatedAt_; }
    void setCurrentProfileUpdatedAt(OptionalDate value);

    // The partner.
    const Property<std::string>& partnerNoteName() const { return partnerNoteName_; }
    // Stamps partnerNoteUpdatedAt, also when unchanged, outside adoption.
    void setPartnerNoteName(std::string value);
    const Property<OptionalString>& partnerShareOwnerID() const { return partnerShareOwnerID_; }
    void setPartnerShareOwnerID(OptionalString value);
    const Property<OptionalString>& partnerSyncedDisplayName() const { return partnerSyncedDisplayName_; }
    void setPartnerSyncedDisplayName(OptionalString value);
    const Property<OptionalAvatar>& partnerSyncedAvatar() const { return partnerSyncedAvatar_; }
    void setPartnerSyncedAvatar(OptionalAvatar value);
    const Property<OptionalAvatar>& partnerAvatarOverride() const { return partnerAvatarOverride_; }
    // Stamps partnerNoteUpdatedAt, also when unchanged, outside adoption.
    void setPartnerAvatarOverride(OptionalAvatar value);

    // Prompts and pairing.
    const Property<bool>& hasCompletedInitialProfilePrompt() const {
        return hasCompletedInitialProfilePrompt_;
    }
    void setHasCompletedInitialProfilePrompt(bool value);
    const Property<bool>& hasPromptedPartnerNoteForCurrentPairing() const {
        return hasPromptedPartnerNoteForCurrentPairing_;
    }
    void setHasPromptedPartnerNoteForCurrentPairing(bool value);
    const Property<bool>& hasShownPairingSafetyNoticeForCurrentPairing() const {
        return hasShownPairingSafetyNoticeForCurrentPairing_;
    }
    void setHasShownPairingSafetyNoticeForCurrentPairing(bool value);
    const Property<OptionalString>& sentInviteBackToOwnerID() const { return sentInviteBackToOwnerID_; }
    void setSentInviteBackToOwnerID(OptionalString value);
    const Property<OptionalString>& shareBackPromptShownForOwnerID() const {
        return shareBackPromptShownForOwnerID_;
    }
    void setShareBackPromptShownForOwnerID(OptionalString value);
    const Property<OptionalString>& pendingShareAccessRequestURL() const {
        return pendingShareAccessRequestURL_;
    }
    void setPendingShareAccessRequestURL(OptionalString value);
    const Property<std::vector<std::string>>& pendingShareAccessRequestZoneOwnerIDs() const {
        return pendingShareAccessRequestZoneOwnerIDs_;
    }
    void setPendingShareAccessRequestZoneOwnerIDs(std::vector<std::string> value);
    const Property<bool>& hasResolvedExistingICloudDataPrompt() const {
        return hasResolvedExistingICloudDataPrompt_;
    }
    void setHasResolvedExistingICloudDataPrompt(bool value);
    const Property<std::vector<std::string>>& outgoingShareParticipantIDs() const {
        return outgoingShareParticipantIDs_;
    }
    void setOutgoingShareParticipantIDs(std::vector<std::string> value);
    const Property<std::optional<TwoPersonPairingConflict>>& pairingConflict() const {
        return pairingConflict_;
    }
    void setPairingConflict(std::optional<TwoPersonPairingConflict> value);
    const Property<bool>& iCloudSharingEnabled() const { return iCloudSharingEnabled_; }
    void setICloudSharingEnabled(bool value);
    const Property<bool>& hasStartedPairing() const { return hasStartedPairing_; }
    void setHasStartedPairing(bool value);
    const Property<OptionalDate>& pairingDate() const { return pairingDate_; }
    void setPairingDate(OptionalDate value);
    const Property<bool>& pairingDateIsRecovered() const { return pairingDateIsRecovered_; }
    void setPairingDateIsRecovered(bool value);
    const Property<OptionalDate>& pairingClearedAt() const { return pairingClearedAt_; }
    void setPairingClearedAt(OptionalDate value);
    const Property<OptionalDate>& pairingConfirmedAt() const { return pairingConfirmedAt_; }
    void setPairingConfirmedAt(OptionalDate value);
    // When a sync first found the recorded pairing gone from the cloud; a
    // later sync acts on it only when it sees the same well after that.
    const Property<OptionalDate>& pairingVanishSeenAt() const { return pairingVanishSeenAt_; }
    void setPairingVanishSeenAt(OptionalDate value);

    // Calendars and sharing.
    const Property<std::set<std::string>>& selectedCalendarIDs() const { return selectedCalendarIDs_; }
    // Sets no stamp; setCalendarSelected does.
    void setSelectedCalendarIDs(std::set<std::string> value);
    const Property<EventVisibility>& defaultVisibility() const { return defaultVisibility_; }
    // Stamps defaultVisibilityUpdatedAt, also when unchanged, outside adoption.
    void setDefaultVisibility(EventVisibility value);
    const Property<AppLanguage>& appLanguage() const { return appLanguage_; }
    // Stamps appLanguageUpdatedAt, also when unchanged, outside adoption.
    void setAppLanguage(AppLanguage value);
    const Property<OptionalDate>& partnerNoteUpdatedAt() const { return partnerNoteUpdatedAt_; }
    void setPartnerNoteUpdatedAt(OptionalDate value);
    const Property<OptionalDate>& calendarSelectionUpdatedAt() const { return calendarSelectionUpdatedAt_; }
    void setCalendarSelectionUpdatedAt(OptionalDate value);
    const Property<OptionalDate>& defaultVisibilityUpdatedAt() const { return defaultVisibilityUpdatedAt_; }
    void setDefaultVisibilityUpdatedAt(OptionalDate value);
    const Property<OptionalDate>& appLanguageUpdatedAt() const { return appLanguageUpdatedAt_; }
    void setAppLanguageUpdatedAt(OptionalDate value);
    const Property<std::set<CalendarReference>>& relayedCalendarReferences() const {
        return relayedCalendarReferences_;
    }
    void setRelayedCalendarReferences(std::set<CalendarReference> value);

    // True only while settings relayed from the user's other devices are
    // being adopted; the stamping setters then leave their stamps alone.
    bool isAdoptingRelayedSettings = false;

    // Sync and notifications.
    const Property<OptionalDate>& lastSyncAt() const { return lastSyncAt_; }
    void setLastSyncAt(OptionalDate value);
    const Property<OptionalDate>& lastSeenActivityAt() const { return lastSeenActivityAt_; }
    void setLastSeenActivityAt(OptionalDate value);
    const Property<OptionalDate>& macUploadsOwnEventsAt() const { return macUploadsOwnEventsAt_; }
    void setMacUploadsOwnEventsAt(OptionalDate value);
    const Property<OptionalDate>& lastNotifiedAt() const { return lastNotifiedAt_; }
    void setLastNotifiedAt(OptionalDate value);
    const Property<std::vector<std::string>>& seenPushRecordNames() const { return seenPushRecordNames_; }
    void setSeenPushRecordNames(std::vector<std::string> value);
    const Property<std::set<std::string>>& invitationIDsWithLocalEventSeen() const {
        return invitationIDsWithLocalEventSeen_;
    }
    // Writes the key only when the set changed.
    void setInvitationIDsWithLocalEventSeen(std::set<std::string> value);
    const Property<OptionalString>& lastOwnEventCalendarID() const { return lastOwnEventCalendarID_; }
    void setLastOwnEventCalendarID(OptionalString value);
    // Loaded at start-up only.
    const std::set<ReviewPromptMoment>& reviewPromptedMoments() const { return reviewPromptedMoments_; }
    const Property<OptionalDate>& lastReviewPromptAt() const { return lastReviewPromptAt_; }
    void setLastReviewPromptAt(OptionalDate value);

    // Transient state, never persisted.
    const Property<OptionalString>& lastSyncError() const { return lastSyncError_; }
    void setLastSyncError(OptionalString value) { lastSyncError_.set(std::move(value)); }
    const Property<SyncPhase>& syncPhase() const { return syncPhase_; }
    void setSyncPhase(SyncPhase value) { syncPhase_.set(value); }
    const Property<OptionalString>& acceptingShareOwnerID() const { return acceptingShareOwnerID_; }
    void setAcceptingShareOwnerID(OptionalString value) { acceptingShareOwnerID_.set(std::move(value)); }
    const Property<OptionalString>& shareAcceptanceFailureMessage() const {
        return shareAcceptanceFailureMessage_;
    }
    void setShareAcceptanceFailureMessage(OptionalString value) {
        shareAcceptanceFailureMessage_.set(std::move(value));
    }
    // Local resets of the pairing; only grows.
    const Property<std::int64_t>& localPairingChangeCount() const { return localPairingChangeCount_; }
    void setLocalPairingChangeCount(std::int64_t value) { localPairingChangeCount_.set(value); }

    // What the relay between the user's devices compares: the stored stamp, or
    // the distant past for a part that holds a value of the user's own.
    OptionalDate effectivePartnerNoteUpdatedAt() const;
    OptionalDate effectiveCalendarSelectionUpdatedAt() const;
    OptionalDate effectiveDefaultVisibilityUpdatedAt() const;
    OptionalDate effectiveAppLanguageUpdatedAt() const;

    // Forgets the current pairing and records when it ended.
    void clearPairing();
    void clearPendingShareAccessRequest();
    // Records the start of the date's day in the calendar, unless a day is recorded.
    void recordPairingDateIfMissing(platform::Date date, const platform::Calendar& calendar);
    // Switches one calendar in or out; observers always hear, and outside
    // adoption the selection is stamped.
    void setCalendarSelected(const std::string& calendarID, bool selected);

    // The partner's name: the note, else the synced name, else "Partner".
    std::string partnerDisplayName() const;
    // The synced name (or "Partner") with the note after it when they differ.
    std::string partnerDisplayNameWithNote() const;
    // The override when it is an avatar, else the synced avatar.
    OptionalAvatar partnerAvatar() const;

    // The relayed value of this store; calendars are absent without full access.
    OwnRelayedSettings
    buildRelayedSettings(const std::optional<std::vector<CalendarDescriptor>>& calendars) const;
    // Takes over, part by part, what is newer than this store's own, without
    // stamping; the calendar gives the start of day for the unpair rule.
    void adoptRelayedSettings(const OwnRelayedSettings& settings,
                              const std::optional<std::vector<CalendarDescriptor>>& calendars,
                              const platform::Calendar& calendar);

    const platform::UserDefaults& defaults() const { return *defaults_; }
    platform::Date now() const { return clock_->now(); }

private:
    void migrateLegacyLayout();
    void adoptPartnerNote(const OwnRelayedSettings::PartnerNote& note);
    void adoptCalendars(const OwnRelayedSettings::Calendars& part,
                        const std::vector<CalendarDescriptor>& calendars);
    void adoptPairing(const OwnRelayedSettings::Pairing& pairing, const platform::Calendar& calendar);
    void load(const std::vector<std::string>& preferredLanguages);

    // The setter rule: write the key (and any stamp), then assign, which
    // notifies the property's observers only when the value changed.
    template <class T, class WriteStep> void assign(Property<T>& property, T value, WriteStep writeStep) {
        writeStep(value);
        property.set(std::move(value));
    }
    // The rule for a setting stored under one key, with the relay stamp the
    // setting carries, if any.
    template <class T>
    void store(Property<T>& property, const char* key, T value,
               void (SettingsStore::*setStamp)(OptionalDate) = nullptr) {
        assign(property, std::move(value), [&](const T& v) {
            writeValue(key, v);
            if (setStamp)
                stampUnlessAdopting(setStamp);
        });
    }
    // How each type of setting is stored; an absent optional removes the key.
    void writeValue(const char* key, platform::DefaultsValue value);
    void writeValue(const char* key, const std::set<std::string>& value);
    void writeValue(const char* key, const OptionalAvatar& value);
    void writeValue(const char* key, const TwoPersonPairingConflict& value);
    void writeValue(const char* key, const std::set<CalendarReference>& value);
    template <class E>
    requires std::is_enum_v<E>
    void writeValue(const char* key, E value) { writeValue(key, std::string(rawValue(value))); }
    template <class T> void writeValue(const char* key, const std::optional<T>& value) {
        if (value)
            writeValue(key, *value);
        else
            removeValue(key);
    }
    void removeValue(const char* key);
    // A relay stamp: now, floored to whole seconds, unless adopting.
    void stampUnlessAdopting(void (SettingsStore::*setStamp)(OptionalDate));
    std::string partnerFallbackName() const;

    Property<std::string> currentMemberID_{"local-user"};
    Property<std::string> currentDisplayName_;
    std::string currentICloudEmailAddress_;
    Property<std::string> partnerNoteName_;
    Property<OptionalString> partnerShareOwnerID_;
    Property<OptionalString> partnerSyncedDisplayName_;
    Property<OptionalAvatar> currentAvatar_;
    Property<OptionalDate> currentProfileUpdatedAt_;
    Property<OptionalAvatar> partnerSyncedAvatar_;
    Property<OptionalAvatar> partnerAvatarOverride_;
    Property<bool> hasCompletedInitialProfilePrompt_;
    Property<bool> hasPromptedPartnerNoteForCurrentPairing_;
    Property<bool> hasShownPairingSafetyNoticeForCurrentPairing_;
    Property<OptionalString> sentInviteBackToOwnerID_;
    Property<OptionalString> shareBackPromptShownForOwnerID_;
    Property<OptionalString> pendingShareAccessRequestURL_;
    Property<std::vector<std::string>> pendingShareAccessRequestZoneOwnerIDs_;
    Property<bool> hasResolvedExistingICloudDataPrompt_;
    Property<std::vector<std::string>> outgoingShareParticipantIDs_;
    Property<std::optional<TwoPersonPairingConflict>> pairingConflict_;
    Property<bool> iCloudSharingEnabled_{true};
    Property<bool> hasStartedPairing_;
    Property<OptionalDate> pairingDate_;
    Property<bool> pairingDateIsRecovered_;
    Property<OptionalDate> pairingClearedAt_;
    Property<OptionalDate> pairingConfirmedAt_;
    Property<OptionalDate> pairingVanishSeenAt_;
    Property<std::set<std::string>> selectedCalendarIDs_;
    Property<EventVisibility> defaultVisibility_{EventVisibility::fullDetails};
    Property<AppLanguage> appLanguage_{AppLanguage::english};
    Property<OptionalDate> partnerNoteUpdatedAt_;
    Property<OptionalDate> calendarSelectionUpdatedAt_;
    Property<OptionalDate> defaultVisibilityUpdatedAt_;
    Property<OptionalDate> appLanguageUpdatedAt_;
    Property<std::set<CalendarReference>> relayedCalendarReferences_;
    Property<OptionalDate> lastSyncAt_;
    Property<OptionalDate> lastSeenActivityAt_;
    Property<OptionalDate> macUploadsOwnEventsAt_;
    Property<OptionalDate> lastNotifiedAt_;
    Property<std::vector<std::string>> seenPushRecordNames_;
    Property<std::set<std::string>> invitationIDsWithLocalEventSeen_;
    Property<OptionalString> lastOwnEventCalendarID_;
    std::set<ReviewPromptMoment> reviewPromptedMoments_;
    Property<OptionalDate> lastReviewPromptAt_;
    Property<OptionalString> lastSyncError_;
    Property<SyncPhase> syncPhase_{SyncPhase::idle};
    Property<OptionalString> acceptingShareOwnerID_;
    Property<OptionalString> shareAcceptanceFailureMessage_;
    Property<std::int64_t> localPairingChangeCount_{0};

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::Clock> clock_;
    platform::Logger logger_;
};

} // namespace tandri
