/*
 * Reads the user's root record and member profile from the private CloudKit zone and writes what
 * they yield into the settings. A restore has two halves: lookUpExistingICloudIdentity gathers the
 * cloud values without touching the settings, then an apply function writes them. Both apply
 * functions settle the member ID first and stop when none was found. Apart from the restores,
 * existingICloudDataSnapshot reports what exists and changes nothing.
 */
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Cloud/CloudKitDatabaseCalls.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/MemberProfileRecord.h"
#include "Tandri/Sharing/ExistingICloudDataRecoveredState.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <algorithm>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

// Stands for a member ID not yet known: while the settings hold it, a look-up asks CloudKit for
// the user's record name and adoptMemberID may replace it.
constexpr const char* placeholderMemberID = "local-user";

// The platform's plain description of a date, in UTC.
std::string dateDescription(platform::Date date) {
    static const auto formatter = platform::DateFormatter::withPattern("yyyy-MM-dd HH:mm:ss Z", "en_US_POSIX",
                                                                       platform::TimeZone::gmt());
    return formatter.string(date);
}

std::optional<cloudkit::Record> lookUpOwnRecord(CloudKitCoupleSpaceService& service,
                                                const cloudkit::RecordID& recordID,
                                                const platform::CancellationToken& cancellation) {
    return service.fetchRecordForUpsertIfPresent(recordID, &service.container().privateCloudDatabase(),
                                                 cancellation);
}

std::optional<platform::Date> rootCreationTime(const cloudkit::Record& root) {
    // The date field stored on the root wins; the record's system creation date stands in only
    // when that field is absent.
    if (auto createdAt = root.date(ShareRootRecord::createdAtKey))
        return createdAt;
    return root.systemFields().creationDate;
}

// The placeholder gives way to the record name the look-up learnt; false when it learnt none.
bool adoptMemberID(const ExistingICloudLookUp& found, SettingsStore& settings) {
    if (!found.memberID)
        return false;
    // A real ID in the settings is kept even if the look-up carries another: "local-user" gives
    // way to the found one, any other value stays. Both cases return true, since an ID is then
    // known.
    if (settings.currentMemberID().get() == placeholderMemberID)
        settings.setCurrentMemberID(*found.memberID);
    return true;
}

// The update time goes last: setting the name and the avatar stamps the current time.
void writeRestoredProfile(SettingsStore& settings, const ExistingICloudDataRecoveredState& state,
                          const CloudKitMemberProfile& profile) {
    // Dereferences the name unchecked, so callers must first make sure that state.displayName is
    // set.
    settings.setCurrentDisplayName(*state.displayName);
    settings.setCurrentAvatar(state.avatar);
    settings.setCurrentProfileUpdatedAt(profile.updatedAt);
    settings.setHasCompletedInitialProfilePrompt(true);
}

} // namespace

bool privateCoupleSpaceZoneExists(CloudKitCoupleSpaceService& service, bool& lookupFailed,
                                  const platform::CancellationToken& cancellation) {
    try {
        const auto zones = allRecordZones(service.container().privateCloudDatabase(), cancellation);
        // Only the zone name is compared, not its owner: zones in the private database belong to
        // the user.
        return std::any_of(zones.begin(), zones.end(), [](const cloudkit::RecordZone& zone) {
            return zone.zoneID.zoneName == CloudKitCoupleSpaceService::zoneName;
        });
    } catch (const std::exception& error) {
        logCloudKitSharingError("privateCoupleSpaceZoneExists failed error=" +
                                diagnosticTextForCloudKitError(error));
        // The flag is raised here but never cleared on success, so a failure the caller noted
        // earlier survives this call.
        lookupFailed = true;
        return false;
    }
}

ExistingICloudDataSnapshot existingICloudDataSnapshot(CloudKitCoupleSpaceService& service,
                                                      const platform::CancellationToken& cancellation) {
    ExistingICloudDataSnapshot snapshot;
    // The root is asked for only once its zone is known to exist. If listing the zones fails, the
    // answer is false, so the root look-up is skipped, but the snapshot's own flag has been
    // raised.
    if (privateCoupleSpaceZoneExists(service, snapshot.lookupFailed, cancellation)) {
        try {
            const auto root =
                lookUpOwnRecord(service, ShareRootRecord::recordID(service.zoneID()), cancellation);
            snapshot.hasPrivateRoot = root.has_value();
            snapshot.rootHasShare = root && root->shareReference().has_value();
        } catch (const std::exception& error) {
            logCloudKitSharingError("existingICloudDataSnapshot root lookup failed error=" +
                                    diagnosticTextForCloudKitError(error));
            snapshot.lookupFailed = true;
        }
    }
    // Has its own try so that trouble with the private zone does not keep the shared zones from
    // being counted. If this fetch fails, the count stays 0 and only lookupFailed tells that apart
    // from a real 0.
    try {
        snapshot.acceptedSharedZoneCount =
            static_cast<int>(service.fetchSharedCoupleSpaceZoneIDs(cancellation).size());
    } catch (const std::exception& error) {
        logCloudKitSharingError("existingICloudDataSnapshot shared zone lookup failed error=" +
                                diagnosticTextForCloudKitError(error));
        snapshot.lookupFailed = true;
    }
    return snapshot;
}

ExistingICloudIdentity fetchExistingICloudIdentity(CloudKitCoupleSpaceService& service,
                                                   const std::string& memberID,
                                                   const platform::CancellationToken& cancellation) {
    ExistingICloudIdentity identity;
    // The root and the profile are read in separate try blocks, so one can fail and the other
    // still be returned. In the result a failed read looks the same as a missing record; only the
    // log tells them apart.
    try {
        if (const auto root =
                lookUpOwnRecord(service, ShareRootRecord::recordID(service.zoneID()), cancellation))
            identity.rootCreatedAt = rootCreationTime(*root);
    } catch (const std::exception& error) {
        logCloudKitSharingError("fetchExistingICloudIdentity root lookup failed error=" +
                                diagnosticTextForCloudKitError(error));
    }
    try {
        // The profile's record name is built from the member ID, which is why a look-up has to
        // settle the ID before it gets here.
        const cloudkit::RecordID profileID{memberProfileRecordName(memberID), service.zoneID()};
        if (const auto record = lookUpOwnRecord(service, profileID, cancellation))
            identity.profile = cloudKitMemberProfileFromRecord(*record);
    } catch (const std::exception& error) {
        logCloudKitSharingError("fetchExistingICloudIdentity profile lookup failed error=" +
                                diagnosticTextForCloudKitError(error));
    }
    logCloudKitSharingInfo(
        "fetchExistingICloudIdentity rootCreatedAt=" +
        (identity.rootCreatedAt ? dateDescription(*identity.rootCreatedAt) : std::string("nil")) +
        " profile=" + (identity.profile ? "true" : "false"));
    return identity;
}

ExistingICloudLookUp lookUpExistingICloudIdentity(CloudKitCoupleSpaceService& service,
                                                  const std::string& currentMemberID,
                                                  const platform::CancellationToken& cancellation) {
    ExistingICloudLookUp found;
    // A known ID is used as it stands, without a request; only the placeholder costs a call to
    // CloudKit.
    if (currentMemberID != placeholderMemberID) {
        found.memberID = currentMemberID;
    } else {
        try {
            found.memberID = service.fetchCurrentUserRecordID(cancellation);
        } catch (const std::exception&) {
            // Goes back with no member ID and an empty identity, which adoptMemberID answers with
            // false, so neither apply function writes anything.
            return found;
        }
    }
    found.identity = fetchExistingICloudIdentity(service, *found.memberID, cancellation);
    return found;
}

void applyExistingICloudData(const ExistingICloudLookUp& found, SettingsStore& settings,
                             const platform::Calendar& calendar) {
    if (!adoptMemberID(found, settings))
        return;
    const auto& identity = found.identity;
    // The clock is read when the result is applied, not when it was fetched; a root dated after
    // that moment gives no pairing date.
    const ExistingICloudDataRecoveredState state(identity.rootCreatedAt, identity.profile, settings.now(),
                                                 calendar);
    if (state.pairingDate) {
        // The date is flagged as recovered and a stored confirmation time is cleared, so that an
        // earlier confirmation does not stay attached to the restored date. Without a recovered
        // date all three settings are left alone.
        settings.setPairingDate(state.pairingDate);
        settings.setPairingDateIsRecovered(true);
        settings.setPairingConfirmedAt(std::nullopt);
    }
    // A display name can only have come from a profile, so identity.profile is set whenever this
    // test passes.
    if (state.displayName)
        writeRestoredProfile(settings, state, *identity.profile);
}

bool applyExistingICloudProfile(const ExistingICloudLookUp& found, SettingsStore& settings) {
    if (!adoptMemberID(found, settings))
        return false;
    const ExistingICloudDataRecoveredState state(found.identity.profile);
    // A local name of spaces only counts as blank and is replaced; "Ann" is kept. By now the
    // member ID may already have been stored, so false means that no profile was written, not that
    // the settings are untouched.
    if (!state.displayName || !platform::text::trimmed(settings.currentDisplayName().get()).empty())
        return false;
    writeRestoredProfile(settings, state, *found.identity.profile);
    return true;
}

void restoreFromExistingICloudData(CloudKitCoupleSpaceService& service, SettingsStore& settings,
                                   const platform::Calendar& calendar,
                                   const platform::CancellationToken& cancellation) {
    // The look-up finishes on the calling thread before the first setting is written, so this
    // blocks for as long as the cloud calls take.
    applyExistingICloudData(
        lookUpExistingICloudIdentity(service, settings.currentMemberID().get(), cancellation), settings,
        calendar);
}

bool restoreProfileFromExistingICloudData(CloudKitCoupleSpaceService& service, SettingsStore& settings,
                                          const platform::CancellationToken& cancellation) {
    return applyExistingICloudProfile(
        lookUpExistingICloudIdentity(service, settings.currentMemberID().get(), cancellation), settings);
}

} // namespace tandri
