/*
 * Moves event invitations and calendar access requests between the model and CloudKit. A save goes
 * either to the member's own zone in the private database or to an accepted zone in the shared
 * one, and both kinds pass through saveRecordsForSync, which builds each record on top of what the
 * server already holds. Fetches read both databases side by side. Both models are stored under one
 * record type, so the record name decides which of the two a record becomes.
 */
#include "Platform/Foundation/TaskScope.h"
#include "Tandri/App/PartnerNudge.h"
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Cloud/PartnerRecordReading.h"
#include "Tandri/Cloud/RecordsToSave.h"
#include "Tandri/Model/CalendarAccessRequestSource.h"
#include "Tandri/Model/RawValueTable.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <algorithm>
#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::Record;
using cloudkit::RecordID;
using cloudkit::ZoneID;
using Invitations = std::vector<std::shared_ptr<EventInvitation>>;
using Requests = std::vector<std::shared_ptr<CalendarAccessRequest>>;

namespace {

// A stored record name wins over the id, so an invitation keeps pointing at the same record: id
// "a" with record name "b" gives "b", and "a" only while no name is set.
std::string invitationRecordName(const EventInvitation& invitation) {
    return invitation.cloudKitRecordName.value_or(invitation.id);
}

// Requests are stored under the invitation record type, so the type alone cannot tell them apart;
// the name settles it.
bool isHistoryRequestRecord(const Record& record) {
    return record.recordType() == eventInvitationRecordType &&
           isHistoryAccessRequestRecordName(record.recordID().recordName);
}

// Erases the records whose answer differs from the flag. Of three records with one request among
// them, true leaves that one and false leaves the other two.
std::vector<Record> recordsWhere(std::vector<Record> records, bool historyRequests) {
    std::erase_if(records,
                  [&](const Record& record) { return isHistoryRequestRecord(record) != historyRequests; });
    return records;
}

} // namespace

void CloudKitCoupleSpaceService::saveInvitation(const EventInvitation& invitation,
                                                const std::string& memberID) {
    // The record lives in the creator's zone. The creator reaches it through the private database,
    // the other member through the shared one.
    if (invitation.creatorMemberID == memberID) {
        // Zone and share root come before the record, which is built with the root's ID in that
        // zone.
        ensureZone();
        ensureShareRoot(memberID);
        saveInvitationsForSync({std::make_shared<EventInvitation>(invitation)}, zoneID_,
                               container_->privateCloudDatabase());
        // Sent only after the save returned, so an invitation that failed to save causes no nudge.
        // With no zone given, sendNudge looks one up from the invitee's member ID.
        sendNudge(PartnerNudge::forInvitation(invitation, memberID), invitation.inviteeMemberID,
                  std::nullopt);
        return;
    }
    const ZoneID creatorZone = acceptedSharedZoneIDForInvitation(invitationRecordName(invitation));
    saveInvitationsForSync({std::make_shared<EventInvitation>(invitation)}, creatorZone,
                           container_->sharedCloudDatabase());
    // The creator's zone was already found for the save, so sendNudge needs no lookup of its own.
    sendNudge(PartnerNudge::forInvitation(invitation, memberID), invitation.creatorMemberID, creatorZone);
}

void CloudKitCoupleSpaceService::saveCalendarAccessRequest(const CalendarAccessRequest& request,
                                                           const std::string& memberID) {
    const auto one = Requests{std::make_shared<CalendarAccessRequest>(request)};
    // The source says where the request belongs: privateOwnerZone means the member's own zone, and
    // any other value means the accepted zone of the request's owner. Unlike an invitation, a
    // request sends no nudge.
    if (request.source() == CalendarAccessRequestSource::privateOwnerZone) {
        ensureZone();
        ensureShareRoot(memberID);
        saveCalendarAccessRequestsForSync(one, zoneID_, container_->privateCloudDatabase());
        return;
    }
    saveCalendarAccessRequestsForSync(one, acceptedSharedZoneIDForAccessRequestOwner(request.ownerMemberID),
                                      container_->sharedCloudDatabase());
}

void CloudKitCoupleSpaceService::saveInvitationsForSync(const Invitations& invitations, const ZoneID& zoneID,
                                                        cloudkit::Database& database) {
    std::vector<RecordID> recordIDs;
    for (const auto& invitation : invitations)
        recordIDs.push_back({invitationRecordName(*invitation), zoneID});
    // The callback gets only an index, so recordIDs must stay in the same order and of the same
    // length as the invitations: index 2 names the third entry in both.
    saveRecordsForSync(
        "saveInvitationsForSync", "no invitations", recordIDs,
        [&](std::size_t index, std::optional<Record> existing) {
            return makeEventInvitationRecord(*invitations[index], zoneID, ShareRootRecord::recordID(zoneID),
                                             std::move(existing));
        },
        zoneID, database);
}

void CloudKitCoupleSpaceService::saveCalendarAccessRequestsForSync(const Requests& requests,
                                                                   const ZoneID& zoneID,
                                                                   cloudkit::Database& database) {
    // Built in the order of the requests, because the callback below uses the same index for both
    // lists.
    std::vector<RecordID> recordIDs;
    for (const auto& request : requests)
        recordIDs.push_back({calendarAccessRequestRecordName(*request), zoneID});
    saveRecordsForSync(
        "saveCalendarAccessRequestsForSync", "no requests", recordIDs,
        [&](std::size_t index, std::optional<Record> existing) {
            return makeCalendarAccessRequestRecord(*requests[index], zoneID,
                                                   ShareRootRecord::recordID(zoneID), std::move(existing));
        },
        zoneID, database);
}

// Shared path of both saves: fetch the existing records, let recordFor build each one from its
// index and the server's copy, if there is one, then write them together. Entries with the same ID
// each start from the same fetched copy, not from one another's result.
void CloudKitCoupleSpaceService::saveRecordsForSync(
    const std::string& operation, const std::string& nothingToSave, const std::vector<RecordID>& recordIDs,
    const std::function<Record(std::size_t, std::optional<Record>)>& recordFor, const ZoneID& zoneID,
    cloudkit::Database& database) {
    if (recordIDs.empty()) {
        logCloudKitSharingInfo(operation + " skipped; " + nothingToSave);
        return;
    }
    const auto existing = fetchRecordsForUpsertIfPresent(recordIDs, &database);
    RecordsToSave records;
    for (std::size_t index = 0; index < recordIDs.size(); ++index) {
        const auto found = existing.find(recordIDs[index]);
        // A missing record is handed on as nullopt, which tells recordFor that there is nothing to
        // build upon.
        records.put(recordFor(index, found == existing.end() ? std::nullopt : std::optional{found->second}));
    }
    logCloudKitSharingInfo(operation + " saving records=" + records.entriesText() +
                           " zoneOwner=" + zoneID.ownerName);
    // Read before take() gives the records away; the success line needs it afterwards.
    const std::size_t count = records.size();
    // With changedKeys only the fields changed here are sent, so a field another device wrote
    // meanwhile is not put back to the fetched value.
    modifyRecords(std::move(records).take(), {}, cloudkit::SavePolicy::changedKeys, false, &database);
    logCloudKitSharingInfo(operation + " succeeded count=" + std::to_string(count));
}

std::pair<std::vector<Record>, std::vector<Record>>
CloudKitCoupleSpaceService::fetchOwnAndAcceptedRecords(const std::string& recordType,
                                                       const std::vector<ZoneID>& acceptedZoneIDs) {
    std::vector<Record> own;
    std::vector<Record> accepted;
    platform::TaskScope reads;
    reads.start([&](const platform::CancellationToken&) {
        own = fetchZoneRecordsOfType(recordType, zoneID_, container_->privateCloudDatabase());
    });
    reads.start([&](const platform::CancellationToken&) {
        accepted =
            fetchRecordsInAcceptedZones(recordType, acceptedZoneIDs, container_->sharedCloudDatabase());
    });
    // Each task fills its own vector and both capture locals by reference, so the results may be
    // moved out only after both have ended.
    reads.join();
    return {std::move(own), std::move(accepted)};
}

Invitations CloudKitCoupleSpaceService::fetchEventInvitations(const std::vector<ZoneID>& acceptedZoneIDs) {
    auto [own, accepted] = fetchOwnAndAcceptedRecords(eventInvitationRecordType, acceptedZoneIDs);
    const auto ownKept = recordsWhere(std::move(own), false);
    const auto acceptedKept = recordsWhere(std::move(accepted), false);
    logCloudKitSharingInfo("fetchEventInvitations fetched records=" +
                           std::to_string(ownKept.size() + acceptedKept.size()));
    Invitations invitations;
    // Own records are converted directly, so an exception from one ends the whole fetch; accepted
    // ones go through readablePartnerRecords instead.
    for (const auto& record : ownKept)
        invitations.push_back(eventInvitationFromRecord(record));
    std::ranges::move(
        readablePartnerRecords("fetchEventInvitations", acceptedKept, eventInvitationFromRecord),
        std::back_inserter(invitations));
    return invitations;
}

Requests CloudKitCoupleSpaceService::fetchCalendarAccessRequests(const std::vector<ZoneID>& acceptedZoneIDs) {
    // The invitation type is intended here: requests share it, and the filter below keeps just
    // them.
    auto [own, accepted] = fetchOwnAndAcceptedRecords(eventInvitationRecordType, acceptedZoneIDs);
    const auto ownKept = recordsWhere(std::move(own), true);
    const auto acceptedKept = recordsWhere(std::move(accepted), true);
    logCloudKitSharingInfo("fetchCalendarAccessRequests fetched records=" +
                           std::to_string(ownKept.size() + acceptedKept.size()));
    Requests requests;
    const auto readFrom = [](CalendarAccessRequestSource source) {
        // The source is captured by value because the returned converter outlives the call that
        // made it.
        return [source](const Record& record) {
            auto request = calendarAccessRequestFromRecord(record);
            // Replaces whatever the converter set with the place the record was read from, since
            // saving a request chooses its database by source.
            request->sourceRawValue = std::string(rawValue(source));
            return request;
        };
    };
    for (const auto& record : ownKept)
        requests.push_back(readFrom(CalendarAccessRequestSource::privateOwnerZone)(record));
    std::ranges::move(readablePartnerRecords("fetchCalendarAccessRequests", acceptedKept,
                                             readFrom(CalendarAccessRequestSource::acceptedSharedZone)),
                      std::back_inserter(requests));
    return requests;
}

} // namespace tandri
