/*
 * Keeps the member's own settings in a single record of the private database. A save first fetches
 * that record, creates its zone if nothing was found, and writes the new values onto what came
 * back. It saves only if the server's record is unchanged, so when another device wrote in
 * between, the save throws instead of overwriting.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/OwnSettingsRecordWriter.h"

#include <variant>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::Record;

namespace {

// Before the first save either the record or its whole zone may be missing; both mean there are no
// settings yet.
bool meansNoRecord(const CloudError& error) {
    return error.code() == CloudErrorCode::unknownItem || isZoneMissingError(error);
}

} // namespace

// Straight on the database, not through fetchRecord: a missing "OwnDevices"
// zone must not reset the readiness of "CoupleSpace", and nothing is logged.
std::optional<Record> CloudKitCoupleSpaceService::fetchOwnSettingsRecord() {
    const auto recordID = ownSettingsRecordID();
    cloudkit::FetchRecordsResult result;
    try {
        result = container_->privateCloudDatabase().fetchRecords({recordID});
    } catch (const CloudError& error) {
        if (meansNoRecord(error))
            return std::nullopt;
        throw;
    }
    const auto* item = result.records.find(recordID);
    if (!item)
        throw CloudKitSharingError::missingShareRecord(recordID);
    // An error can be thrown by the call or sit in the item's result, so both go through the same
    // test.
    if (const auto* error = std::get_if<CloudError>(item)) {
        if (meansNoRecord(*error))
            return std::nullopt;
        throw *error;
    }
    return std::get<Record>(*item);
}

void CloudKitCoupleSpaceService::saveOwnSettings(const OwnRelayedSettings& settings) {
    auto fetched = fetchOwnSettingsRecord();
    cloudkit::Database& database = container_->privateCloudDatabase();
    // None does not tell whether the record or the zone is missing, so the zone is saved in either
    // case.
    if (!fetched) {
        const auto zones =
            database.modifyRecordZones({cloudkit::RecordZone{ownSettingsRecordID().zoneID}}, {});
        if (zones.overallError)
            throw *zones.overallError;
    }
    // The record fetched whole is saved whole, so fields of newer app versions survive.
    auto record = makeOwnSettingsRecord(settings, clock_->now(), std::move(fetched));
    const auto recordID = record.recordID();
    const auto result =
        database.modifyRecords({std::move(record)}, {}, cloudkit::SavePolicy::ifServerRecordUnchanged, true);
    // The record's own error goes first, as it is more exact than the overall one.
    if (const auto* item = result.saveResults.find(recordID))
        if (const auto* error = std::get_if<CloudError>(item))
            throw *error;
    if (result.overallError)
        throw *result.overallError;
    logCloudKitSharingInfo("saveOwnSettings succeeded");
}

} // namespace tandri
