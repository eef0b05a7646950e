/*
 * Turns history access requests into CloudKit records of the event invitation type and back. The
 * look-up before an upsert and the record that is written take their names from the same function,
 * so both address one record. Reading maps the fields back, then holds two of them against what
 * the record's system fields say: the requester against the creator, and the status against the
 * last modifier.
 */
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Cloud/RecordFieldReader.h"
#include "Tandri/Cloud/RecordWriting.h"

namespace tandri {

namespace {
constexpr const char* readerName = "calendarAccessRequestFromRecord";

// Only the owner answers a request; an answer anybody else saved last (the
// requester approving their own request) is not taken.
void keepPendingUnlessTheOwnerAnswered(CalendarAccessRequest& request,
                                       const platform::cloudkit::Record& record) {
    const auto pending = rawValue(CalendarAccessRequestStatus::pending);
    // May be absent, and the status is then kept as read. The test for that must stay ahead of the
    // comparison, which dereferences it.
    const auto& modifier = record.systemFields().lastModifiedUserRecordName;
    // Only the owner field is trimmed, so spaces around the stored ID do not turn the owner's own
    // answer into a stranger's. A status that is already pending passes whoever wrote it.
    if (request.statusRawValue == pending || !modifier ||
        *modifier == platform::text::trimmed(request.ownerMemberID))
        return;
    logCloudKitSharingInfo(std::string(readerName) +
                           " took an answer the owner did not write for pending record=" +
                           record.recordID().recordName + " modifier=" + *modifier);
    // Changes the request in memory only; the record keeps the status it came with.
    request.statusRawValue = std::string(pending);
}
} // namespace

bool isHistoryAccessRequestRecordName(std::string_view recordName) {
    return recordName.starts_with(historyAccessRequestRecordNamePrefix);
}

// A request with id "42" and no record name gives "history-access-request:42". A request read from
// that record holds the whole name, which comes back unchanged, so writing it again reaches the
// same record instead of adding a second prefix.
std::string calendarAccessRequestRecordName(const CalendarAccessRequest& request) {
    std::string name = request.cloudKitRecordName.value_or(request.id);
    if (isHistoryAccessRequestRecordName(name))
        return name;
    return std::string(historyAccessRequestRecordNamePrefix) + name;
}

std::vector<platform::cloudkit::RecordID>
calendarAccessRequestRecordIDs(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                               const platform::cloudkit::ZoneID& zoneID) {
    return recordIDsInZone(requests, zoneID, calendarAccessRequestRecordName);
}

platform::cloudkit::Record
makeCalendarAccessRequestRecord(const CalendarAccessRequest& request,
                                const platform::cloudkit::ZoneID& zoneID,
                                const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                                std::optional<platform::cloudkit::Record> existing) {
    // The name is worked out from the request even when there is a server copy, so existing should
    // be the record found under that same name.
    auto record = recordToFill(std::move(existing), eventInvitationRecordType,
                               {calendarAccessRequestRecordName(request), zoneID}, parentRecordID);
    // The roles are swapped into invitation terms here and swapped back by
    // calendarAccessRequestFromRecord; both sides must change together.
    record.set("creatorMemberID", request.requesterMemberID);
    record.set("inviteeMemberID", request.ownerMemberID);
    record.set("title", std::string(historyAccessRequestTitle));
    record.set("startDate", request.requestedStartDate);
    record.set("endDate", request.requestedEndDate);
    record.set("isAllDay", true);
    // Written as the request holds it. Whether the answer came from the owner is judged only on
    // reading, by who saved the record last.
    record.set("statusRawValue", request.statusRawValue);
    record.set("createdAt", request.createdAt);
    record.set("updatedAt", request.updatedAt);
    return record;
}

std::shared_ptr<CalendarAccessRequest>
calendarAccessRequestFromRecord(const platform::cloudkit::Record& record) {
    // Designated initialisers run in order, so the first missing required field is the one reported.
    const RecordFieldReader fields(record);
    const std::string& name = record.recordID().recordName;
    // Cuts the prefix by its length, so "history-access-request:42" gives the id "42"; a name
    // without the prefix becomes the id whole.
    CalendarAccessRequest request{.id = isHistoryAccessRequestRecordName(name)
                                            ? name.substr(historyAccessRequestRecordNamePrefix.size())
                                            : name,
                                  .requesterMemberID = fields.text("creatorMemberID"),
                                  .ownerMemberID = fields.text("inviteeMemberID"),
                                  .requestedStartDate = fields.date("startDate"),
                                  .requestedEndDate = fields.date("endDate"),
                                  .statusRawValue = fields.text("statusRawValue"),
                                  .createdAt = fields.date("createdAt"),
                                  .updatedAt = fields.date("updatedAt"),
                                  .cloudKitRecordName = name,
                                  .sourceRawValue = std::nullopt};
    // Reached only when all required fields were read, so a record lacking one throws before any
    // field is replaced.
    request.requesterMemberID =
        fields.checkedAgainstCreator(std::move(request.requesterMemberID), "creatorMemberID", readerName);
    // Needs the owner field filled in, since the modifier is compared with it.
    keepPendingUnlessTheOwnerAnswered(request, record);
    return std::make_shared<CalendarAccessRequest>(std::move(request));
}

} // namespace tandri
