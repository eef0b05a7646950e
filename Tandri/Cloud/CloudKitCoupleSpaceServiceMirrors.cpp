/*
 * Reads, saves and deletes event mirrors. The member's own mirrors live in one zone of the private
 * database and are read either whole through the change feed or by stable key through queries;
 * saves and deletes go out in batches. Mirrors of others come from accepted zones in the shared
 * database. With a single such zone, a caller that passes the generation of an earlier read can
 * get just the changes since then, and otherwise the zone's mirrors are read whole and converted
 * through a cache.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/Query.h"
#include "Tandri/Cloud/Chunked.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Cloud/PartnerRecordReading.h"
#include "Tandri/Cloud/RecordsToSave.h"
#include "Tandri/Cloud/UniqueRecordIDs.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::Record;
using cloudkit::RecordID;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;

namespace {

// Bounds the keys in one query's predicate: 250 keys go out as three queries of 100, 100 and 50.
constexpr std::size_t stableKeysPerQuery = 100;
constexpr const char* stableKeyField = "stableKey";

// Saving and deleting must both name records this way, or a delete would miss the record a save
// wrote. A name once set outlasts a later change of the mirror key.
std::string ownRecordName(const EventMirror& mirror) {
    return mirror.cloudKitRecordName.value_or(mirror.mirrorKey);
}

std::string joinedNames(const std::vector<RecordID>& recordIDs) {
    std::string text;
    for (const auto& recordID : recordIDs)
        text += (text.empty() ? "" : ",") + recordID.recordName;
    return text;
}

// The zone's mirror changes since the generation, converted apart from the
// cache, which would keep them until the next whole read; none when the feed
// no longer knows or a changed record does not read, so that the whole read
// tells it.
std::optional<SharedEventMirrors::ZoneChanges> mirrorChangesSince(const PublishedZoneRecords& published,
                                                                  const cloudkit::ZoneID& zoneID,
                                                                  std::uint64_t generation) {
    const auto changes = published.changesSince(generation);
    if (!changes)
        return std::nullopt;
    // Carries both ends of the span, so the caller can check where the changes start and pass the
    // new generation next time.
    SharedEventMirrors::ZoneChanges mirrors{zoneID, generation, published.generation, {}, {}};
    for (const auto& [name, record] : *changes) {
        // No record means it was deleted. A record of another type counts as removed too, so
        // removedNames can hold names that never belonged to a mirror.
        if (!record || record->recordType() != eventMirrorRecordType) {
            mirrors.removedNames.push_back(name);
            continue;
        }
        try {
            std::shared_ptr<EventMirror> mirror = eventMirrorFromRecord(*record);
            // The owner comes from the zone the record was found in, not from what the record
            // says.
            mirror->ownerMemberID = zoneID.ownerName;
            mirrors.changed.emplace_back(record, std::move(mirror));
        } catch (const CloudKitRecordMappingError&) {
            // One unreadable record discards the changes gathered so far; the caller then falls
            // back to the whole read.
            return std::nullopt;
        }
    }
    return mirrors;
}

} // namespace

Mirrors CloudKitCoupleSpaceService::fetchOwnEventMirrors(const std::string& ownerMemberID) {
    ZoneChangeFeed::Records records;
    try {
        records = fetchFeedRecordsOfType(eventMirrorRecordType, zoneID_, container_->privateCloudDatabase());
    } catch (const std::exception& error) {
        // A missing zone simply holds no mirrors. Other errors are passed on, so a failed read is
        // not mistaken for an empty zone.
        if (!isZoneGoneError(error))
            throw;
        logCloudKitSharingInfo("fetchOwnEventMirrors zone missing; nothing to reconcile");
        return {};
    }
    // Counted only once every record converted: a read that fails on one is no success.
    auto mirrors = eventMirrorsOwnedBy(records, ownerMemberID);
    logCloudKitSharingInfo("fetchOwnEventMirrors fetched records=" + std::to_string(records.size()));
    return mirrors;
}

Mirrors CloudKitCoupleSpaceService::fetchOwnEventMirrorsByStableKeys(
    const std::set<std::string>& stableKeys, const std::string& ownerMemberID,
    const platform::CancellationToken& cancellation) {
    std::vector<std::string> keys; // a set is already ascending
    // Empty keys are left out, and a set holding nothing else returns before any query is made.
    for (const auto& key : stableKeys)
        if (!key.empty())
            keys.push_back(key);
    if (keys.empty())
        return {};
    cloudkit::Database& database = container_->privateCloudDatabase();
    const auto desiredKeys = desiredKeysForRecordType(eventMirrorRecordType);
    ZoneChangeFeed::Records kept;
    // Moves the records out of a page and returns its cursor by value, so the cursor stays valid
    // when the page is overwritten by the next one.
    const auto keep = [&](cloudkit::QueryResult& page) {
        for (auto& [recordID, item] : page.matchResults.items)
            if (auto* record = std::get_if<Record>(&item))
                kept.push_back(std::make_shared<const Record>(std::move(*record)));
        return page.cursor;
    };
    try {
        for (const auto& chunk : chunked(keys, stableKeysPerQuery)) {
            const cloudkit::Query query{eventMirrorRecordType,
                                        cloudkit::QueryPredicate::in(stableKeyField, chunk)};
            auto page = database.perform(query, zoneID_, desiredKeys, std::nullopt, cancellation);
            // Each page is emptied before the next replaces it. Three pages take one perform and
            // two continueQuery calls; the third has no cursor and ends the loop.
            for (auto cursor = keep(page); cursor; cursor = keep(page))
                page = database.continueQuery(*cursor, desiredKeys, std::nullopt, cancellation);
        }
    } catch (const std::exception& error) {
        // Drops records kept from earlier chunks as well, since the zone that held them is gone.
        if (isZoneGoneError(error))
            return {};
        logCloudKitSharingError("fetchOwnEventMirrors(stableKeys:) failed error=" +
                                diagnosticTextForCloudKitError(error));
        throw;
    }
    auto mirrors = eventMirrorsOwnedBy(kept, ownerMemberID);
    logCloudKitSharingInfo("fetchOwnEventMirrors(stableKeys:) keys=" + std::to_string(keys.size()) +
                           " records=" + std::to_string(kept.size()));
    return mirrors;
}

void CloudKitCoupleSpaceService::saveMirrorsForSync(const Mirrors& mirrors) {
    if (mirrors.empty()) {
        logCloudKitSharingInfo("saveMirrorsForSync skipped; no mirrors");
        return;
    }
    const RecordID rootID = ShareRootRecord::recordID(zoneID_);
    // Fetched first so that each mirror is written onto the record the server already has, if
    // there is one.
    const auto existing = fetchRecordsForUpsertIfPresent(eventMirrorRecordIDs(mirrors, zoneID_));
    RecordsToSave records;
    for (const auto& mirror : mirrors) {
        const RecordID recordID{ownRecordName(*mirror), zoneID_};
        const auto found = existing.find(recordID);
        records.put(makeEventMirrorRecord(
            *mirror, zoneID_, rootID, found == existing.end() ? std::nullopt : std::optional{found->second}));
        // Writes the name back into the caller's mirror, which is shared and not copied. This
        // happens before the save, so the name stays set even if the save throws.
        if (!mirror->cloudKitRecordName)
            mirror->cloudKitRecordName = recordID.recordName;
    }
    logCloudKitSharingInfo("saveMirrorsForSync saving records=" + records.entriesText());
    const std::size_t count = records.size();
    // Batches are separate requests: if a later one throws, the earlier ones remain saved and no
    // success is logged.
    for (auto& batch : chunked(std::move(records).take(), recordsPerModification))
        modifyRecords(std::move(batch), {}, cloudkit::SavePolicy::changedKeys, false);
    logCloudKitSharingInfo("saveMirrorsForSync succeeded count=" + std::to_string(count));
}

void CloudKitCoupleSpaceService::deleteMirrorsForSync(
    const std::vector<std::shared_ptr<const EventMirror>>& mirrors) {
    std::vector<RecordID> recordIDs;
    for (const auto& mirror : mirrors)
        recordIDs.push_back({ownRecordName(*mirror), zoneID_});
    // Two mirrors can lead to the same record name; each ID should be deleted and counted once.
    recordIDs = uniqueRecordIDs(std::move(recordIDs));
    if (recordIDs.empty()) {
        logCloudKitSharingInfo("deleteMirrorsForSync skipped; no mirrors");
        return;
    }
    logCloudKitSharingInfo("deleteMirrorsForSync deleting records=" + joinedNames(recordIDs));
    // The save policy has no effect here, as the list of records to save is empty.
    for (const auto& batch : chunked(recordIDs, recordsPerModification))
        modifyRecords({}, batch, cloudkit::SavePolicy::changedKeys, false);
    logCloudKitSharingInfo("deleteMirrorsForSync succeeded count=" + std::to_string(recordIDs.size()));
}

SharedEventMirrors CloudKitCoupleSpaceService::fetchSharedEventMirrors(
    const std::vector<cloudkit::ZoneID>& zoneIDs,
    const std::optional<SharedEventMirrors::ZoneGeneration>& since) {
    if (zoneIDs.empty()) {
        logCloudKitSharingInfo("fetchSharedEventMirrors skipped; no accepted share zones");
        return {};
    }
    std::vector<SharedEventMirrors::ZoneRecords> zones;
    // Only this branch has a generation to offer. With several zones, since is ignored and the
    // zones are read whole.
    if (zoneIDs.size() == 1) {
        const auto published =
            zoneChanges_.fetchPublishedZoneRecords(zoneIDs.front(), container_->sharedCloudDatabase());
        // A generation says something only about its own zone, so one from another zone leads to
        // the whole read.
        if (since && since->zoneID == zoneIDs.front())
            if (auto changes = mirrorChangesSince(*published, zoneIDs.front(), since->generation)) {
                logCloudKitSharingInfo(
                    "fetchSharedEventMirrors fetched changed=" + std::to_string(changes->changed.size()) +
                    " removed=" + std::to_string(changes->removedNames.size()));
                // Only the changes are filled in. The empty mirror list beside them does not mean
                // that the partner has none, so callers must look at the changes first.
                return {{}, {}, {}, std::move(changes)};
            }
        zones.push_back({zoneIDs.front(), published->ofType(eventMirrorRecordType), published->generation});
    } else {
        for (auto& [zoneID, records] :
             fetchRecordsByAcceptedZone(eventMirrorRecordType, zoneIDs, container_->sharedCloudDatabase()))
            zones.push_back({zoneID, std::move(records)});
    }
    SharedEventMirrors result;
    for (auto& zone : zones) {
        const std::string& owner = zone.zoneID.ownerName;
        const auto owned = readablePartnerRecords(
            "fetchSharedEventMirrors", zone.records,
            [&](const ZoneChangeFeed::SharedRecord& record) {
                return partnerMirrors_.mirrorFrom(record, owner);
            },
            &result.unreadableRecordNamesByOwner[owner]);
        result.mirrors.insert(result.mirrors.end(), owned.begin(), owned.end());
        // Moved last, because owner refers into this zone and its records are read above.
        result.zones.push_back(std::move(zone));
    }
    // Comes after the loop, when the result already holds the records just read.
    partnerMirrors_.forgetReleasedRecords();
    logCloudKitSharingInfo("fetchSharedEventMirrors fetched records=" +
                           std::to_string(result.mirrors.size()));
    return result;
}

} // namespace tandri
