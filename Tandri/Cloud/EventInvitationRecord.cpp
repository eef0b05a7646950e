/*
 * Maps an invitation to its cloud record and back, with one naming helper for both look-up and
 * writing. The archive date and the upload flag belong to the local model: they are not written to
 * the record and get fixed values on reading. The member who created the invitation is checked
 * against the record's creator after all fields have been read.
 */
#include "Tandri/Cloud/EventInvitationRecord.h"

#include "Tandri/Cloud/RecordFieldReader.h"
#include "Tandri/Cloud/RecordWriting.h"

namespace tandri {

namespace {
// An invitation that has no record name yet goes by its id, so its first save and a repeated one
// address the same record.
std::string recordName(const EventInvitation& invitation) {
    return invitation.cloudKitRecordName.value_or(invitation.id);
}
} // namespace

std::vector<platform::cloudkit::RecordID>
eventInvitationRecordIDs(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                         const platform::cloudkit::ZoneID& zoneID) {
    // Passes the same helper that makeEventInvitationRecord uses; if the two differed, the look-up
    // would miss the record about to be written.
    return recordIDsInZone(invitations, zoneID, recordName);
}

platform::cloudkit::Record
makeEventInvitationRecord(const EventInvitation& invitation, const platform::cloudkit::ZoneID& zoneID,
                          const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                          std::optional<platform::cloudkit::Record> existing) {
    // Takes over the existing record if there is one; the fields below are then set on top of it.
    // The moved argument must not be read again.
    auto record = recordToFill(std::move(existing), eventInvitationRecordType,
                               {recordName(invitation), zoneID}, parentRecordID);
    record.set("creatorMemberID", invitation.creatorMemberID);
    record.set("inviteeMemberID", invitation.inviteeMemberID);
    record.set("title", invitation.title);
    record.set("startDate", invitation.startDate);
    record.set("endDate", invitation.endDate);
    record.set("isAllDay", invitation.isAllDay);
    // An optional text that was cleared must be removed, or the server's copy would keep the old
    // location or notes.
    setOrRemove(record, "location", invitation.location);
    setOrRemove(record, "notes", invitation.notes);
    // The status travels as raw text in both directions and is not checked here, so a value this
    // build does not know survives a round trip.
    record.set("statusRawValue", invitation.statusRawValue);
    record.set("createdAt", invitation.createdAt);
    record.set("updatedAt", invitation.updatedAt);
    setOrRemove(record, "createdLocalEventID", invitation.createdLocalEventID);
    return record;
}

std::shared_ptr<EventInvitation> eventInvitationFromRecord(const platform::cloudkit::Record& record) {
    // Designated initialisers run in order, so the first missing required field is the one reported.
    const RecordFieldReader fields(record);
    const std::string& name = record.recordID().recordName;
    // The id and the record name both come from the record, not from a field, so saving this
    // invitation again reaches the same record. Location, notes and the local event id may be
    // absent; a missing required field throws before any invitation is returned.
    EventInvitation invitation{.id = name,
                               .creatorMemberID = fields.text("creatorMemberID"),
                               .inviteeMemberID = fields.text("inviteeMemberID"),
                               .title = fields.text("title"),
                               .startDate = fields.date("startDate"),
                               .endDate = fields.date("endDate"),
                               .isAllDay = fields.flag("isAllDay"),
                               .location = fields.optionalText("location"),
                               .notes = fields.optionalText("notes"),
                               .statusRawValue = fields.text("statusRawValue"),
                               .createdAt = fields.date("createdAt"),
                               .updatedAt = fields.date("updatedAt"),
                               .createdLocalEventID = fields.optionalText("createdLocalEventID"),
                               .cloudKitRecordName = name,
                               .archivedAt = std::nullopt,
                               .needsCloudKitUpload = false};
    // Only the creator is checked this way; the invitee stays as the field gives it.
    invitation.creatorMemberID = fields.checkedAgainstCreator(std::move(invitation.creatorMemberID),
                                                              "creatorMemberID", "eventInvitationFromRecord");
    return std::make_shared<EventInvitation>(std::move(invitation));
}

} // namespace tandri
