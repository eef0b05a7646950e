/*
 * Maps a comment to its cloud record and back. Writing fills either the server's copy or a new
 * record, and reading builds a fresh comment whose author is checked against the record's creator.
 * Look-up, deletion and writing take the name from one helper, so they address the same record.
 */
#include "Tandri/Cloud/EventCommentRecord.h"

#include "Tandri/Cloud/RecordFieldReader.h"
#include "Tandri/Cloud/RecordWriting.h"

namespace tandri {

namespace {
// A comment with id "c1" and no record name is addressed as "c1"; once it has a record name, that
// name wins.
std::string recordName(const EventComment& comment) {
    return comment.cloudKitRecordName.value_or(comment.id);
}
} // namespace

std::vector<platform::cloudkit::RecordID>
eventCommentRecordIDs(const std::vector<std::shared_ptr<EventComment>>& comments,
                      const platform::cloudkit::ZoneID& zoneID) {
    return recordIDsInZone(comments, zoneID, recordName);
}

platform::cloudkit::Record
makeEventCommentRecord(const EventComment& comment, const platform::cloudkit::ZoneID& zoneID,
                       const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                       std::optional<platform::cloudkit::Record> existing) {
    // The existing record is moved into the call, so it must not be used after this.
    auto record = recordToFill(std::move(existing), eventCommentRecordType, {recordName(comment), zoneID},
                               parentRecordID);
    record.set("eventMirrorID", comment.eventMirrorID);
    record.set("authorMemberID", comment.authorMemberID);
    record.set("body", comment.body);
    record.set("createdAt", comment.createdAt);
    // An empty date removes the field, so a date left in the server's copy does not outlive the
    // one in the model.
    setOrRemove(record, "editedAt", comment.editedAt);
    setOrRemove(record, "deletedAt", comment.deletedAt);
    record.set("isRead", comment.isRead);
    return record;
}

std::shared_ptr<EventComment> eventCommentFromRecord(const platform::cloudkit::Record& record) {
    // Designated initialisers run in order, so the first missing required field is the one reported.
    const RecordFieldReader fields(record);
    const std::string& name = record.recordID().recordName;
    // The two optional dates may be absent, and a missing "isRead" reads as false; neither stops
    // the comment from being read.
    EventComment comment{.id = name,
                         .eventMirrorID = fields.text("eventMirrorID"),
                         .authorMemberID = fields.text("authorMemberID"),
                         .body = fields.text("body"),
                         .createdAt = fields.date("createdAt"),
                         .editedAt = fields.optionalDate("editedAt"),
                         .deletedAt = fields.optionalDate("deletedAt"),
                         .isRead = fields.flagOrFalse("isRead"),
                         .cloudKitRecordName = name};
    // This runs after the fields are read, so a record without an author field has already thrown
    // and is not filled in from its creator.
    comment.authorMemberID = fields.checkedAgainstCreator(std::move(comment.authorMemberID), "authorMemberID",
                                                          "eventCommentFromRecord");
    return std::make_shared<EventComment>(std::move(comment));
}

} // namespace tandri
