/*
 * Saves, reads and deletes event comments in the cloud. Saving and reading convert between
 * EventComment objects and records, while saveRecordsForSync and the zone change feed do the cloud
 * work. Reading covers the own zone and the accepted zones at the same time and keeps the results
 * apart by zone. Deletion goes straight to modifyRecords and touches the own zone alone.
 */
#include "Platform/Foundation/TaskScope.h"
#include "Tandri/Cloud/Chunked.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/PartnerRecordReading.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::Record;
using cloudkit::RecordID;
using cloudkit::ZoneID;
using Comments = std::vector<std::shared_ptr<EventComment>>;

namespace {

Comments commentsFromRecords(const ZoneChangeFeed::Records& records) {
    Comments comments;
    comments.reserve(records.size());
    for (const auto& record : records)
        comments.push_back(eventCommentFromRecord(*record));
    return comments;
}

} // namespace

void CloudKitCoupleSpaceService::saveCommentsForSync(const Comments& comments, const ZoneID& zoneID,
                                                     cloudkit::Database& database) {
    std::vector<RecordID> recordIDs;
    // A comment that has no cloud record name yet is saved under its own id, so one with id "c1"
    // becomes record "c1" in zoneID. The IDs must stay in the order of the comments, because the
    // callback below finds its comment by index.
    for (const auto& comment : comments)
        recordIDs.push_back({comment->cloudKitRecordName.value_or(comment->id), zoneID});
    saveRecordsForSync(
        "saveCommentsForSync", "no comments", recordIDs,
        [&](std::size_t index, std::optional<Record> existing) {
            // Building on the existing server copy makes this an update when the record is already
            // there. The root ID is taken in the same zone as the comment.
            return makeEventCommentRecord(*comments[index], zoneID, ShareRootRecord::recordID(zoneID),
                                          std::move(existing));
        },
        zoneID, database);
}

std::vector<std::pair<ZoneID, Comments>>
CloudKitCoupleSpaceService::fetchEventComments(const std::vector<ZoneID>& acceptedZoneIDs) {
    ZoneChangeFeed::Records own;
    std::vector<std::pair<ZoneID, ZoneChangeFeed::Records>> accepted;
    {
        // The tasks write to separate variables, own and accepted, so they need no lock. Both
        // variables are declared outside this block to outlive the tasks, and neither may be read
        // before join returns.
        platform::TaskScope reads;
        reads.start([&](const platform::CancellationToken&) {
            own = fetchFeedRecordsOfType(eventCommentRecordType, zoneID_, container_->privateCloudDatabase());
        });
        reads.start([&](const platform::CancellationToken&) {
            accepted = fetchRecordsByAcceptedZone(eventCommentRecordType, acceptedZoneIDs,
                                                  container_->sharedCloudDatabase());
        });
        reads.join();
    }
    std::size_t count = own.size();
    for (const auto& [zoneID, records] : accepted)
        count += records.size();
    logCloudKitSharingInfo("fetchEventComments fetched records=" + std::to_string(count));
    std::vector<std::pair<ZoneID, Comments>> byZone;
    // The own zone gets its pair even when it holds no comments, so the first entry can be relied
    // on to be the own zone.
    byZone.emplace_back(zoneID_, commentsFromRecords(own));
    for (const auto& [zoneID, records] : accepted)
        byZone.emplace_back(zoneID,
                            readablePartnerRecords("fetchEventComments", records, [](const Record& record) {
                                return eventCommentFromRecord(record);
                            }));
    return byZone;
}

void CloudKitCoupleSpaceService::deleteOwnZoneCommentsForSync(const Comments& comments) {
    const auto recordIDs = eventCommentRecordIDs(comments, zoneID_);
    if (recordIDs.empty())
        return;
    // With 200 records a modification, 450 IDs go as 200, 200 and 50. A batch that throws ends the
    // loop, leaving the earlier batches deleted and the success line unlogged.
    for (const auto& chunk : chunked(recordIDs, recordsPerModification))
        modifyRecords({}, chunk, cloudkit::SavePolicy::changedKeys, false);
    logCloudKitSharingInfo("deleteOwnZoneCommentsForSync succeeded count=" +
                           std::to_string(recordIDs.size()));
}

} // namespace tandri
