/*
 * Finds the accepted shared zone that holds a given record or belongs to a given owner, and reads
 * the records of one type across several zones. The lookups start from
 * fetchSharedCoupleSpaceZoneIDs and either return one zone ID or log the miss and throw an
 * unknownItem error. The bulk reads take their zones and database from the caller:
 * fetchRecordsByAcceptedZone groups the records by zone, and fetchRecordsInAcceptedZones flattens
 * those groups into one list.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/Foundation/TaskScope.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/SharedZoneIDForOwner.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::Record;
using cloudkit::ZoneID;

namespace {

// Looks like a missing record to callers that test for unknownItem.
CloudError noAcceptedZone(const std::string& text) {
    return CloudError(CloudErrorCode::unknownItem, text);
}

// Compares owner names first and zone names only between equal owners, so ("a", "z") comes before
// ("b", "a").
bool inZoneOrder(const ZoneID& left, const ZoneID& right) {
    return std::tie(left.ownerName, left.zoneName) < std::tie(right.ownerName, right.zoneName);
}

} // namespace

// Asks the zones one at a time in list order and returns the first that has the record: with zones
// A, B, C and the record in B, C is not asked. The subject only words the log line and the error.
ZoneID CloudKitCoupleSpaceService::acceptedSharedZoneIDHolding(const std::string& recordName,
                                                               const std::string& subject) {
    const auto zoneIDs = fetchSharedCoupleSpaceZoneIDs();
    for (const auto& zoneID : zoneIDs) {
        try {
            // The fetched record is dropped; only whether the call throws matters here.
            fetchRecord({recordName, zoneID}, &container_->sharedCloudDatabase());
        } catch (const CloudError& error) {
            // Only unknownItem means "not in this zone". Any other error ends the search, because
            // skipping it would report a zone that could not be read as one without the record.
            if (error.code() == CloudErrorCode::unknownItem)
                continue;
            throw;
        }
        logCloudKitSharingInfo("acceptedSharedZoneID matched " + subject + "=" + recordName +
                               " owner=" + zoneID.ownerName);
        return zoneID;
    }
    // Also reached when there are no zones at all, which the log then shows as zones=0.
    logCloudKitSharingError("acceptedSharedZoneID failed " + subject + "=" + recordName +
                            " zones=" + std::to_string(zoneIDs.size()));
    throw noAcceptedZone("No accepted CloudKit share contains " + subject + " " + recordName + ".");
}

ZoneID CloudKitCoupleSpaceService::acceptedSharedZoneIDForInvitation(const std::string& recordName) {
    return acceptedSharedZoneIDHolding(recordName, "invitation");
}

ZoneID CloudKitCoupleSpaceService::acceptedSharedZoneIDForEvent(const std::string& recordName) {
    return acceptedSharedZoneIDHolding(recordName, "event");
}

ZoneID
CloudKitCoupleSpaceService::acceptedSharedZoneIDForAccessRequestOwner(const std::string& ownerMemberID) {
    const auto zoneIDs = fetchSharedCoupleSpaceZoneIDs();
    // The choice is made from the zone list alone; unlike the two lookups above, this one probes
    // no record.
    if (const auto zoneID = sharedZoneIDForOwner(ownerMemberID, zoneIDs)) {
        logCloudKitSharingInfo("acceptedSharedZoneID matched accessRequestOwner=" + ownerMemberID +
                               " owner=" + zoneID->ownerName);
        return *zoneID;
    }
    std::string owners;
    // Puts a comma before each name but the first: owners "a" and "b" give "a,b".
    for (const auto& zoneID : zoneIDs)
        owners += (owners.empty() ? "" : ",") + zoneID.ownerName;
    logCloudKitSharingError("acceptedSharedZoneID failed accessRequestOwner=" + ownerMemberID +
                            " zones=" + owners);
    throw noAcceptedZone("No accepted CloudKit share is available for calendar access requests owned by " +
                         ownerMemberID + ".");
}

// Returns one entry for each zone, even a zone without matching records, ordered by owner and zone
// name.
std::vector<std::pair<ZoneID, ZoneChangeFeed::Records>>
CloudKitCoupleSpaceService::fetchRecordsByAcceptedZone(const std::string& recordType,
                                                       const std::vector<ZoneID>& zoneIDs,
                                                       cloudkit::Database& database) {
    std::vector<std::pair<ZoneID, ZoneChangeFeed::Records>> byZone;
    if (zoneIDs.empty())
        return byZone;
    // One zone, a couple's usual case, is read on the caller's thread: nothing to wait for side by side.
    if (zoneIDs.size() == 1) {
        byZone.emplace_back(zoneIDs.front(), fetchFeedRecordsOfType(recordType, zoneIDs.front(), database));
        return byZone;
    }
    // Declared outside the task block because the tasks lock it by reference, so it has to outlive
    // them.
    std::mutex collected;
    {
        platform::TaskScope reads;
        for (const auto& zoneID : zoneIDs)
            reads.start([&, zoneID](const platform::CancellationToken&) {
                // The read runs before the lock is taken, so the zones load side by side and only
                // the append is serialised.
                auto records = fetchFeedRecordsOfType(recordType, zoneID, database);
                std::lock_guard lock(collected);
                byZone.emplace_back(zoneID, std::move(records));
            });
        // The code below uses byZone without the lock, so the tasks must have finished appending
        // first.
        reads.join();
    }
    // Tasks append in the order they finish. Sorting makes the result independent of timing:
    // finishing as b, a still yields a, b.
    std::ranges::stable_sort(byZone, inZoneOrder,
                             [](const auto& pair) -> const ZoneID& { return pair.first; });
    return byZone;
}

std::vector<Record> CloudKitCoupleSpaceService::fetchRecordsInAcceptedZones(
    const std::string& recordType, const std::vector<ZoneID>& zoneIDs, cloudkit::Database& database) {
    std::vector<Record> records;
    // Keeps the zone order of the grouped result, and copies each record out because the groups
    // are gone after the loop.
    for (const auto& [zoneID, zoneRecords] : fetchRecordsByAcceptedZone(recordType, zoneIDs, database))
        for (const auto& record : zoneRecords)
            records.push_back(*record);
    return records;
}

} // namespace tandri
