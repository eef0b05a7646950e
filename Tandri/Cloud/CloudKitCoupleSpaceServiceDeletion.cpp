/*
 * Removes the user's data from the cloud, either all of it or just what a former partner left in
 * the own zone. Full deletion runs the single steps in a fixed order: the own share, the own zone,
 * the accepted zones, then the devices' zone. Each step can also be called alone and takes a zone
 * that is already gone as success, so an interrupted deletion can be run again. The purge keeps
 * the own zone and picks out records to delete in batches.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/Foundation/TaskScope.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Cloud/Chunked.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Cloud/ExPartnerRecordIDs.h"
#include "Tandri/Cloud/OwnSettingsRecord.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"
#include "Tandri/Cloud/UniqueRecordIDs.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::Record;
using cloudkit::RecordID;
using cloudkit::ZoneID;

namespace {

// A zone deletion whose zone no longer exists has done its work.
bool isDeletedZoneGone(const std::exception& error) {
    return isUnknownItemError(error) || isZoneMissingError(error);
}

// The zone modification's error; the platform reports a failed zone as a partial failure.
void deleteZones(cloudkit::Database& database, const std::vector<ZoneID>& zoneIDs) {
    const auto result = database.modifyRecordZones({}, zoneIDs);
    // The zone call hands its error back in the result. Throwing it here lets the callers sort out
    // missing zones in a catch block.
    if (result.overallError)
        throw *result.overallError;
}

std::string joined(const std::set<std::string>& texts) {
    std::string text;
    for (const auto& each : texts)
        text += (text.empty() ? "" : ",") + each;
    return text;
}

} // namespace

void CloudKitCoupleSpaceService::deleteICloudData(const std::string& ownerMemberID) {
    logCloudKitSharingInfo(std::string("deleteICloudData begin ownerMemberIDPresent=") +
                           (ownerMemberID.empty() ? "false" : "true"));
    // Sharing ends first, so if a later step fails, what remains in the own zone is no longer
    // shared.
    stopSharing(ownerMemberID);
    deletePrivateZone();
    // Just the owner names are passed on; deleteAcceptedSharedZones fetches the zone list again
    // and matches against it. With no accepted zones the list is empty and that call returns at
    // once.
    std::vector<std::string> owners;
    for (const auto& zoneID : fetchSharedCoupleSpaceZoneIDs())
        owners.push_back(zoneID.ownerName);
    deleteAcceptedSharedZones(owners);
    deleteOwnDevicesZone();
    logCloudKitSharingInfo("deleteICloudData succeeded zone=CoupleSpace");
}

void CloudKitCoupleSpaceService::deletePrivateZone() {
    // Reset before the request, so that the zone counts as not ready even if the deletion throws.
    // Otherwise a later ensureZone could skip saving a zone that no longer exists.
    readiness_->reset(containerKey());
    try {
        deleteZones(container_->privateCloudDatabase(), {zoneID_});
    } catch (const CloudError& error) {
        if (isDeletedZoneGone(error)) {
            logCloudKitSharingInfo("deletePrivateZone ignored missing zone=CoupleSpace");
            return;
        }
        logCloudKitSharingError("deletePrivateZone failed zone=CoupleSpace error=" +
                                diagnosticTextForCloudKitError(error));
        throw;
    }
    logCloudKitSharingInfo("deletePrivateZone succeeded zone=CoupleSpace");
}

void CloudKitCoupleSpaceService::deleteOwnDevicesZone() {
    try {
        deleteZones(container_->privateCloudDatabase(), {ZoneID{OwnSettingsRecord::zoneName}});
    } catch (const CloudError& error) {
        // The zone is first made when settings are saved, so a user who never saved any has none,
        // and that must not fail the deletion.
        if (!isDeletedZoneGone(error))
            throw;
    }
}

void CloudKitCoupleSpaceService::deleteAcceptedSharedZones(const std::vector<std::string>& ownerIDs) {
    std::set<std::string> owners;
    // Owner names are trimmed and blank ones dropped, and the set merges repeats: " a ", "a" and
    // "" leave just "a".
    for (const auto& ownerID : ownerIDs)
        if (auto owner = platform::text::trimmedOrNil(ownerID))
            owners.insert(std::move(*owner));
    if (owners.empty())
        return;
    // Matching against the zones accepted right now skips owners whose zone has already been left,
    // so a repeated call finds nothing to do and returns.
    std::vector<ZoneID> zoneIDs;
    for (auto& zoneID : fetchSharedCoupleSpaceZoneIDs())
        if (owners.contains(zoneID.ownerName))
            zoneIDs.push_back(std::move(zoneID));
    if (zoneIDs.empty())
        return;
    cloudkit::Database& shared = container_->sharedCloudDatabase();
    std::vector<RecordID> rootIDs;
    for (const auto& zoneID : zoneIDs)
        rootIDs.push_back(ShareRootRecord::recordID(zoneID));
    // The share is reached through the reference on each zone's root, so the roots must be read
    // before anything is deleted.
    const auto roots = fetchRecordsForUpsertIfPresent(rootIDs, &shared);
    std::vector<RecordID> shareIDs;
    for (const auto& rootID : rootIDs) {
        const auto root = roots.find(rootID);
        // A root that is missing or carries no share reference adds no share, but its zone stays
        // in zoneIDs. Three zones of which two have a shared root give two shares and three zones.
        if (root != roots.end() && root->second.shareReference())
            shareIDs.push_back(root->second.shareReference()->recordID);
    }
    // A failure here is logged and thrown before the zones are touched, so the caller can try
    // again with the zones and their roots still in place. Duplicates are removed because a
    // modification should name a record once.
    if (!shareIDs.empty()) {
        try {
            modifyRecords({}, uniqueRecordIDs(shareIDs), cloudkit::SavePolicy::changedKeys, false, &shared);
        } catch (const std::exception& error) {
            logCloudKitSharingError("deleteAcceptedSharedZones failed owners=" + joined(owners) +
                                    " error=" + diagnosticTextForCloudKitError(error));
            throw;
        }
    }
    try {
        deleteZones(shared, zoneIDs);
    } catch (const CloudError&) {
        // The shares are gone, so the user has left; a zone left behind holds nothing of theirs.
    }
    // Runs even when deleting the zones failed, so that the feed does not go on answering from
    // what it remembers of a zone the user has left.
    for (const auto& zoneID : zoneIDs)
        zoneChanges_.forgetZone(zoneID, shared);
    logCloudKitSharingInfo("deleteAcceptedSharedZones left shares owners=" + joined(owners) + " shares=" +
                           std::to_string(shareIDs.size()) + " zones=" + std::to_string(zoneIDs.size()));
}

void CloudKitCoupleSpaceService::purgeExPartnerRecordsFromPrivateZone(const std::string& memberID) {
    cloudkit::Database& database = container_->privateCloudDatabase();
    // Keeps an exception instead of throwing it, so both concurrent reads run to their end and the
    // failures can be judged together after the join. On failure the records stay empty.
    const auto read = [&](const char* recordType, std::vector<Record>& records, std::exception_ptr& failure) {
        try {
            records = fetchZoneRecordsOfType(recordType, zoneID_, database);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::vector<Record> comments;
    std::vector<Record> invitations;
    std::exception_ptr commentFailure;
    std::exception_ptr invitationFailure;
    {
        platform::TaskScope reads;
        reads.start([&](const platform::CancellationToken&) {
            read(eventCommentRecordType, comments, commentFailure);
        });
        reads.start([&](const platform::CancellationToken&) {
            read(eventInvitationRecordType, invitations, invitationFailure);
        });
        reads.join();
    }
    try {
        // Checked in a fixed order, whichever read ended first: when both failed, the comments'
        // failure is the one that decides between returning quietly and throwing.
        for (const auto& failure : {commentFailure, invitationFailure})
            if (failure)
                std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        if (!isZoneGoneError(error))
            throw;
        logCloudKitSharingInfo("purgeExPartnerRecordsFromPrivateZone zone missing; nothing to clean");
        return;
    }
    std::vector<Record> nudges;
    std::exception_ptr nudgeFailure; // no nudges read is as good as none there
    // Read after the check above, so a missing zone costs no further request. If this read fails,
    // the comments and invitations are still deleted.
    read(partnerNudgeRecordType, nudges, nudgeFailure);

    // memberID is what tells the user's own comments, which stay, from the others'. Nudges are
    // added without any such test, whoever sent them.
    auto recordIDs = exPartnerRecordIDs(comments, invitations, memberID);
    for (const auto& nudge : nudges)
        recordIDs.push_back(nudge.recordID());
    recordIDs = uniqueRecordIDs(std::move(recordIDs));
    if (recordIDs.empty()) {
        logCloudKitSharingInfo("purgeExPartnerRecordsFromPrivateZone nothing to delete");
        return;
    }
    // The batches are not atomic and run one after another: 401 IDs go as 200, 200 and 1. A later
    // run reads the zone afresh and so picks up what a failed batch left.
    for (const auto& batch : chunked(recordIDs, recordsPerModification))
        modifyRecords({}, batch, cloudkit::SavePolicy::changedKeys, false);
    logCloudKitSharingInfo("purgeExPartnerRecordsFromPrivateZone deleted records=" +
                           std::to_string(recordIDs.size()));
}

} // namespace tandri
