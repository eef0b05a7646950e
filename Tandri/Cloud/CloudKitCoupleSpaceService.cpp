/*
 * Gives the app its CloudKit calls for the couple space: making the zone, saving and deleting,
 * fetching single records or batches, and reading zone contents through a change feed. Results
 * that CloudKit reports item by item become plain values or one thrown error. A null database
 * pointer means the private database. A missing zone reported by modifyRecords or fetchRecord
 * clears the readiness mark, so the next ensureZone creates the zone again; neither method calls
 * ensureZone or retries, which leaves that order to the caller.
 */
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Tandri/Cloud/Chunked.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitOperationCompletionGate.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/UniqueRecordIDs.h"

#include <chrono>
#include <variant>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::Record;
using cloudkit::RecordID;

namespace {

constexpr const char* timeoutLabel = "share save";

void logPerRecordSaves(const cloudkit::ItemResults<RecordID, Record>& saves) {
    for (const auto& [recordID, result] : saves.items) {
        if (const auto* error = std::get_if<CloudError>(&result))
            logCloudKitSharingError("modifyRecords perRecordSave failed record=" + recordID.recordName +
                                    " error=" + diagnosticTextForCloudKitError(*error));
        else
            logCloudKitSharingInfo("modifyRecords perRecordSave succeeded record=" + recordID.recordName);
    }
}

// Saves first, then deletions, each in the order sent.
std::vector<const CloudError*> perRecordFailures(const cloudkit::ModifyRecordsResult& result) {
    // The pointers reach into the result, so they hold only while it is alive and has not been
    // moved from.
    std::vector<const CloudError*> failures;
    const auto collect = [&](const auto& results) {
        for (const auto& [recordID, item] : results.items)
            if (const auto* error = std::get_if<CloudError>(&item))
                failures.push_back(error);
    };
    collect(result.saveResults);
    collect(result.deleteResults);
    return failures;
}

// Call it only once failures are ruled out: std::get throws std::bad_variant_access for a save
// that holds an error, and a deletion is listed by its ID without a look at its outcome.
ModifyRecordsResult successesOf(cloudkit::ModifyRecordsResult&& result) {
    ModifyRecordsResult successes;
    for (auto& [recordID, item] : result.saveResults.items)
        successes.saveResults.insert_or_assign(recordID, std::move(std::get<Record>(item)));
    for (const auto& [recordID, item] : result.deleteResults.items)
        successes.deleteResults.insert(recordID);
    return successes;
}

} // namespace

// The clock is copied into zoneChanges_ and then moved into clock_. Members are initialised in the
// order they are declared, so zoneChanges_ must stay declared before clock_, or it would get a
// null clock.
CloudKitCoupleSpaceService::CloudKitCoupleSpaceService(std::shared_ptr<cloudkit::Container> container,
                                                       std::filesystem::path zoneChangesDirectory,
                                                       std::shared_ptr<platform::Clock> clock,
                                                       platform::Timer& timer,
                                                       std::shared_ptr<CloudKitZoneReadiness> readiness,
                                                       CloudKitCallLimits limits)
    : container_(std::move(container)), zoneID_{zoneName, cloudkit::currentUserDefaultName},
      zoneChanges_(ZoneChangeSnapshotStore{std::move(zoneChangesDirectory)}, clock), clock_(std::move(clock)),
      timer_(timer), readiness_(std::move(readiness)), limits_(limits) {}

cloudkit::Database& CloudKitCoupleSpaceService::databaseOrPrivate(cloudkit::Database* database) const {
    return database ? *database : container_->privateCloudDatabase();
}

// Names the container for the readiness marks. Setting, asking and resetting must all use this
// key, or a reset would leave the old mark standing. A container without an identifier gets the
// default one made from the bundle identifier.
std::string CloudKitCoupleSpaceService::containerKey() const {
    if (!container_->containerIdentifier().empty())
        return container_->containerIdentifier();
    return cloudkit::Container::defaultIdentifier(platform::ProcessInfo::current().bundleIdentifier);
}

void CloudKitCoupleSpaceService::ensureZone(const platform::CancellationToken& cancellation) {
    const std::string key = containerKey();
    // Once the zone is marked ready, this returns without a network call until a missing zone
    // resets the mark.
    if (readiness_->isReady(key))
        return;
    const auto start = std::chrono::steady_clock::now();
    try {
        const auto result = container_->privateCloudDatabase().modifyRecordZones(
            {cloudkit::RecordZone{zoneID_}}, {}, cancellation);
        // Thrown inside the try so that an error returned in the result is logged and passed on
        // just like one the call throws.
        if (result.overallError)
            throw *result.overallError;
    } catch (const CloudError& error) {
        logCloudKitSharingError("ensureZone failed zone=CoupleSpace error=" +
                                diagnosticTextForCloudKitError(error));
        throw;
    }
    // Set only after success, so a failed attempt is made again by the next call.
    readiness_->markReady(key);
    logCloudKitSharingInfo("ensureZone succeeded zone=CoupleSpace " + elapsedMillisecondsText(start));
}

void CloudKitCoupleSpaceService::resetZoneReadinessIfZoneMissing(const std::exception& error) {
    // Other errors say nothing about the zone and leave the mark alone.
    if (!isZoneMissingError(error))
        return;
    logCloudKitSharingInfo("zone missing; will create it again zone=CoupleSpace");
    readiness_->reset(containerKey());
}

ModifyRecordsResult CloudKitCoupleSpaceService::modifyRecords(std::vector<Record> saving,
                                                              const std::vector<RecordID>& deleting,
                                                              cloudkit::SavePolicy savePolicy,
                                                              bool atomically, cloudkit::Database* database) {
    cloudkit::Database& target = databaseOrPrivate(database);
    const cloudkit::OperationConfiguration configuration{limits_.requestTimeout, limits_.resourceTimeout};
    // Shared with the timer's callback, which may run after this call has returned; that is why
    // the callback captures by value and nothing of this object.
    const auto gate = std::make_shared<CloudKitOperationCompletionGate>();
    const platform::CancellationToken operation;
    // Left scheduled when the call ends in time: it then finds the gate completed and does nothing.
    timer_.schedule(limits_.watchdogDelay, [gate, operation] {
        if (gate->isCompleted())
            return;
        logCloudKitSharingError("modifyRecords timed out; cancelling operation");
        // The gate is completed before the cancel. The other way round, the cancelled call could
        // end first, claim the gate and report a cancellation instead of a timeout.
        gate->complete();
        operation.cancel();
    });
    // Only the first of the watchdog and the call's end answers the caller;
    // once the watchdog has, the call's own outcome is only logged.
    const auto claimAnswer = [&] {
        // With the default limits the watchdog fires at 30 seconds, ahead of the 45 second
        // resource timeout. A call that ends at 29 seconds claims the gate and gives its own
        // outcome; one that ends at 31 finds it taken and throws the timeout, even if it
        // succeeded.
        if (!gate->complete())
            throw CloudKitSharingError::operationTimedOut(timeoutLabel);
    };

    cloudkit::ModifyRecordsResult result;
    try {
        // The records are moved into the call, so they cannot be sent again from here after a
        // failure.
        result = target.modifyRecords(std::move(saving), deleting, savePolicy, atomically, operation,
                                      configuration);
    } catch (const CloudError& error) {
        logCloudKitSharingError("modifyRecords failed error=" + diagnosticTextForCloudKitError(error));
        // Comes before claimAnswer, which may throw: a missing zone must be noted even when the
        // caller is told of a timeout.
        resetZoneReadinessIfZoneMissing(error);
        // If the watchdog was first, the timeout thrown here takes the place of the CloudKit error
        // being handled.
        claimAnswer();
        throw;
    }
    logPerRecordSaves(result.saveResults);
    // Speaks of the call as a whole; single records may still have failed, which is judged next.
    logCloudKitSharingInfo("modifyRecords succeeded");
    // When one record fails in an atomic batch, CloudKit marks the others as batch failures, so
    // the search is for the error that caused them. One chosen error fails the whole call; without
    // atomicity, other records may have been saved all the same.
    if (const CloudError* chosen = firstNonBatchFailureError(perRecordFailures(result))) {
        logCloudKitSharingError("modifyRecords completed with per-record failure error=" +
                                diagnosticTextForCloudKitError(*chosen));
        resetZoneReadinessIfZoneMissing(*chosen);
        claimAnswer();
        // Throws a copy, as the chosen error lives in the local result.
        throw *chosen;
    }
    // A late success ends in a timeout too, so a caller that sees one cannot conclude that nothing
    // was saved.
    claimAnswer();
    return successesOf(std::move(result));
}

Record CloudKitCoupleSpaceService::fetchRecord(const RecordID& recordID, cloudkit::Database* database,
                                               const platform::CancellationToken& cancellation) {
    // Shared by the three ways to fail: the call throws, the answer has no entry for the ID, or
    // the entry is an error. Each logs and checks for a missing zone before throwing.
    const auto fail = [&](const std::exception& error) {
        logCloudKitSharingError("fetchRecord failed record=" + recordID.recordName +
                                " error=" + diagnosticTextForCloudKitError(error));
        resetZoneReadinessIfZoneMissing(error);
    };
    cloudkit::FetchRecordsResult result;
    try {
        result = databaseOrPrivate(database).fetchRecords({recordID}, std::nullopt, cancellation);
    } catch (const CloudError& error) {
        fail(error);
        throw;
    }
    const auto* item = result.records.find(recordID);
    // An answer without an entry is an error of its own, kept apart from the unknown item error
    // that CloudKit reports for a record that does not exist.
    if (!item) {
        const auto missing = CloudKitSharingError::missingShareRecord(recordID);
        fail(missing);
        throw missing;
    }
    if (const auto* error = std::get_if<CloudError>(item)) {
        fail(*error);
        throw *error;
    }
    return std::get<Record>(*item);
}

std::optional<Record> CloudKitCoupleSpaceService::fetchRecordForUpsertIfPresent(
    const RecordID& recordID, cloudkit::Database* database, const platform::CancellationToken& cancellation) {
    try {
        return fetchRecord(recordID, database, cancellation);
    } catch (const CloudError& error) {
        // Only an unknown item means that there is no record yet. Any other failure must reach the
        // caller, who would otherwise take an existing record for a new one. fetchRecord has by
        // then logged the miss as an error.
        if (!isUnknownItemError(error))
            throw;
        logCloudKitSharingInfo("upsert lookup found no existing record=" + recordID.recordName);
        return std::nullopt;
    }
}

std::map<RecordID, Record>
CloudKitCoupleSpaceService::fetchRecordsForUpsertIfPresent(const std::vector<RecordID>& recordIDs,
                                                           cloudkit::Database* database,
                                                           const platform::CancellationToken& cancellation) {
    // Repeats are dropped first, so the counts in the log lines are of distinct records and no ID
    // is asked for twice.
    const auto unique = uniqueRecordIDs(recordIDs);
    if (unique.empty())
        return {};
    const std::string failedLine =
        "batch upsert lookup failed requested=" + std::to_string(unique.size()) + " error=";
    cloudkit::Database& target = databaseOrPrivate(database);
    // Gathers successes and errors from all chunks before judging any, so the error thrown is the
    // first in the order of the request.
    std::map<RecordID, std::variant<Record, CloudError>> merged;
    // The chunks go out one after another. With a limit of 2, five IDs would take three calls of
    // 2, 2 and 1; if one call throws, what the earlier ones found is given up.
    for (const auto& chunk : chunked(unique, recordIDsPerLookup)) {
        cloudkit::FetchRecordsResult result;
        try {
            result = target.fetchRecords(chunk, std::nullopt, cancellation);
        } catch (const CloudError& error) {
            logCloudKitSharingError(failedLine + diagnosticTextForCloudKitError(error));
            throw;
        }
        for (auto& [recordID, item] : result.records.items)
            merged.insert_or_assign(recordID, std::move(item));
    }
    std::map<RecordID, Record> found;
    for (const auto& recordID : unique) {
        const auto entry = merged.find(recordID);
        // An ID the server gave no entry for is left out of the result, just as an unknown record
        // is.
        if (entry == merged.end())
            continue;
        if (auto* record = std::get_if<Record>(&entry->second)) {
            // Moving the record out is fine because each ID comes up once in this loop.
            found.emplace(recordID, std::move(*record));
            continue;
        }
        const auto& error = std::get<CloudError>(entry->second);
        // One real error fails the whole look-up: a caller reads an ID absent from the map as a
        // record to create, so a partial answer would mislead.
        if (!isUnknownItemError(error)) {
            logCloudKitSharingError(failedLine + diagnosticTextForCloudKitError(error));
            throw error;
        }
        logCloudKitSharingInfo("batch upsert lookup found no existing record=" + recordID.recordName);
    }
    logCloudKitSharingInfo("batch upsert lookup fetched existing=" + std::to_string(found.size()) +
                           " requested=" + std::to_string(unique.size()));
    return found;
}

std::string
CloudKitCoupleSpaceService::fetchCurrentUserRecordID(const platform::CancellationToken& cancellation) {
    const auto recordID = container_->fetchUserRecordID(cancellation);
    // An answer without an ID becomes an error, so callers always get a name or an exception.
    if (!recordID)
        throw CloudError(CloudErrorCode::internalError);
    return recordID->recordName;
}

cloudkit::AccountStatus CloudKitCoupleSpaceService::accountStatus() const {
    return container_->accountStatus().status;
}

std::vector<cloudkit::ZoneID>
CloudKitCoupleSpaceService::fetchSharedCoupleSpaceZoneIDs(const platform::CancellationToken& cancellation) {
    const auto zones = container_->sharedCloudDatabase().fetchAllRecordZones(cancellation);
    std::vector<cloudkit::ZoneID> coupleSpaces;
    // No list of zones is treated as an empty one. The match is by name alone, since shared zones
    // belong to other users; the owner stays part of each ID returned.
    for (const auto& zone : zones.value_or(std::vector<cloudkit::RecordZone>{}))
        if (zone.zoneID.zoneName == zoneName)
            coupleSpaces.push_back(zone.zoneID);
    return coupleSpaces;
}

void CloudKitCoupleSpaceService::setZoneChangeAccountID(const std::string& accountID) {
    zoneChanges_.setAccountID(accountID);
}

ZoneChangeFeed::Records CloudKitCoupleSpaceService::fetchFeedRecordsOfType(const std::string& recordType,
                                                                           const cloudkit::ZoneID& zoneID,
                                                                           cloudkit::Database& database) {
    return zoneChanges_.fetchPublishedZoneRecords(zoneID, database)->ofType(recordType);
}

std::vector<Record> CloudKitCoupleSpaceService::fetchZoneRecordsOfType(const std::string& recordType,
                                                                       const cloudkit::ZoneID& zoneID,
                                                                       cloudkit::Database& database) {
    // Copies each record, so a caller may change its list without touching the records that
    // fetchFeedRecordsOfType hands out by pointer.
    std::vector<Record> copies;
    for (const auto& record : fetchFeedRecordsOfType(recordType, zoneID, database))
        copies.push_back(*record);
    return copies;
}

} // namespace tandri
