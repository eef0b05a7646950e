/*
 * Saves member profiles to CloudKit and reads those in accepted zones. Saving a single profile
 * first compares it with the cloud copy, then skips, hands back a cloud copy that should win, or
 * writes through the batch method, with a second try without the avatar if the cloud refuses it.
 * The batch method sends only records that differ from the server's.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/MemberProfileRecord.h"
#include "Tandri/Cloud/PartnerRecordReading.h"
#include "Tandri/Cloud/RecordWriting.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <algorithm>
#include <map>
#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::Record;
using cloudkit::RecordID;
using cloudkit::ZoneID;

namespace {

// The platform's default description of a date, as support reads it in the log.
std::string defaultDateDescription(platform::Date date) {
    // Built once and kept. The fixed locale and GMT make log lines from different devices
    // comparable.
    static const auto formatter = platform::DateFormatter::withPattern("yyyy-MM-dd HH:mm:ss Z", "en_US_POSIX",
                                                                       platform::TimeZone::gmt());
    return formatter.string(date);
}

// Space around a name does not count, so "abc " and "abc" are the same and cause no save.
bool sameName(const std::string& left, const std::string& right) {
    return platform::text::trimmedOrNil(left) == platform::text::trimmedOrNil(right);
}

// The cloud refuses an avatar too big for a record with invalidArguments (12);
// without its avatar the profile still gets through.
bool shouldRetryProfileSaveWithoutAvatar(const std::exception& error, const CloudKitMemberProfile& profile) {
    // With no avatar to drop, a second try would send the same profile again.
    if (!MemberAvatar::normalized(profile.avatar))
        return false;
    const auto* cloudError = dynamic_cast<const CloudError*>(&error);
    if (!cloudError)
        return false;
    if (cloudError->code() == CloudErrorCode::invalidArguments)
        return true;
    // The refusal may come wrapped in a partial failure, so the errors of the single items are
    // searched too.
    return cloudError->code() == CloudErrorCode::partialFailure &&
           std::ranges::any_of(cloudError->partialErrors(), [](const cloudkit::ItemError& item) {
               return item.error.code() == CloudErrorCode::invalidArguments;
           });
}

} // namespace

// Returns a profile only when the cloud copy wins and the caller should take it over. None means
// the profile was saved or already matched; failures are thrown.
std::optional<CloudKitMemberProfile> CloudKitCoupleSpaceService::saveMemberProfileForSync(
    const std::string& memberID, const std::string& displayName, const std::optional<MemberAvatar>& avatar,
    std::optional<platform::Date> profileTime) {
    ensureZone();
    ensureShareRoot(memberID);
    const RecordID recordID{memberProfileRecordName(memberID), zoneID_};
    std::optional<CloudKitMemberProfile> cloudCopy;
    if (const auto record = fetchRecordForUpsertIfPresent(recordID)) {
        try {
            cloudCopy = cloudKitMemberProfileFromRecord(*record);
        } catch (const std::exception&) {
            // Unreadable counts as absent: the save below writes every field again.
        }
    }
    if (cloudCopy) {
        // Compared before the dates, so equal content is skipped whichever side is newer.
        if (sameName(displayName, cloudCopy->displayName) &&
            MemberAvatar::normalized(avatar) == MemberAvatar::normalized(cloudCopy->avatar)) {
            logCloudKitSharingInfo("saveMemberProfileForSync skipped; cloud copy matches");
            return std::nullopt;
        }
        // Without a time of its own, a differing local profile cannot claim to be newer, so the
        // cloud copy wins. Equal times favour the local one: with the cloud at 10:00, a local
        // 10:00 is saved, while 09:59 gets the cloud copy back.
        if (!profileTime || cloudCopy->updatedAt > *profileTime) {
            logCloudKitSharingInfo("saveMemberProfileForSync skipped; cloud copy is newer updatedAt=" +
                                   defaultDateDescription(cloudCopy->updatedAt));
            return cloudCopy;
        }
    }
    // The clock steps in only when there is no readable cloud copy, as a missing time has returned
    // above otherwise.
    CloudKitMemberProfile profile{memberID, displayName, profileTime.value_or(clock_->now()), avatar};
    try {
        saveMemberProfilesForSync({profile}, zoneID_, container_->privateCloudDatabase());
    } catch (const std::exception& error) {
        if (!shouldRetryProfileSaveWithoutAvatar(error, profile))
            throw;
        logCloudKitSharingInfo("saveMemberProfileForSync retrying without avatar error=" +
                               std::string(error.what()));
        // Only one retry is made: if the save without the avatar fails as well, its error reaches
        // the caller.
        profile.avatar.reset();
        saveMemberProfilesForSync({profile}, zoneID_, container_->privateCloudDatabase());
    }
    return std::nullopt;
}

void CloudKitCoupleSpaceService::saveMemberProfilesForSync(const std::vector<CloudKitMemberProfile>& profiles,
                                                           const ZoneID& zoneID,
                                                           cloudkit::Database& database) {
    if (profiles.empty()) {
        logCloudKitSharingInfo("saveMemberProfilesForSync skipped; no profiles");
        return;
    }
    const RecordID rootID = ShareRootRecord::recordID(zoneID);
    const auto existing = fetchRecordsForUpsertIfPresent(memberProfileRecordIDs(profiles, zoneID), &database);
    // Per record, in first-named order: what the last profile naming it left to save; none when unchanged.
    std::vector<RecordID> order;
    std::map<RecordID, std::optional<Record>> outcome;
    for (const auto& profile : profiles) {
        const RecordID recordID{memberProfileRecordName(profile.ownerMemberID), zoneID};
        const auto found = existing.find(recordID);
        // Starts from the fetched record even if an earlier profile named the same member, so the
        // last profile replaces the earlier result instead of adding to it.
        Record record = found != existing.end() ? found->second : Record(memberProfileRecordType, recordID);
        setParentIfDifferent(record, rootID);
        applyCloudKitMemberProfileToRecord(profile, record);
        // A record new to the server is never unchanged, even if no field was set. For a fetched
        // one, the parent is checked apart from the fields, so a corrected parent alone is still
        // saved.
        const bool unchanged =
            found != existing.end() && record.changedKeys().empty() && !record.parentChanged();
        // Must be asked before the insert below, which would make every ID look known.
        if (!outcome.contains(recordID))
            order.push_back(recordID);
        // Storing none also cancels an earlier change: if the first of two profiles differs from
        // the server and the second matches it, nothing is sent for that member.
        outcome.insert_or_assign(recordID, unchanged ? std::nullopt : std::optional{std::move(record)});
    }
    std::vector<Record> kept;
    std::string entries;
    for (const auto& recordID : order)
        if (auto& record = outcome.at(recordID)) {
            entries += (entries.empty() ? "" : ",") + record->recordType() + ":" + recordID.recordName;
            kept.push_back(std::move(*record));
        }
    // Here no record was left to save, so order counts the distinct records, not the profiles
    // passed in.
    if (kept.empty()) {
        logCloudKitSharingInfo("saveMemberProfilesForSync skipped; unchanged=" +
                               std::to_string(order.size()));
        return;
    }
    logCloudKitSharingInfo("saveMemberProfilesForSync saving records=" + entries +
                           " zoneOwner=" + zoneID.ownerName);
    // Read before the records are moved into the request.
    const std::size_t count = kept.size();
    modifyRecords(std::move(kept), {}, cloudkit::SavePolicy::changedKeys, false, &database);
    logCloudKitSharingInfo("saveMemberProfilesForSync succeeded count=" + std::to_string(count));
}

std::vector<CloudKitMemberProfile>
CloudKitCoupleSpaceService::fetchMemberProfiles(const std::vector<ZoneID>& zoneIDs) {
    if (zoneIDs.empty())
        return {};
    // Goes through readablePartnerRecords, as these records were written on other members'
    // devices; the count logged below is of converted profiles, not of records fetched.
    const auto profiles = readablePartnerRecords(
        "fetchMemberProfiles",
        fetchRecordsInAcceptedZones(memberProfileRecordType, zoneIDs, container_->sharedCloudDatabase()),
        cloudKitMemberProfileFromRecord);
    logCloudKitSharingInfo("fetchMemberProfiles fetched records=" + std::to_string(profiles.size()));
    return profiles;
}

} // namespace tandri
