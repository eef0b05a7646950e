/*
 * Maps a calendar event's mirror to its cloud record and back, and handles ownership for lists of
 * mirrors. Unlike the mirror key, the record name is not a field of the record but its address,
 * and the two may differ. Reading a single record keeps the owner its field names; reading a list
 * puts the caller's owner in its place. A last filter drops the mirrors of one member.
 */
#include "Tandri/Cloud/EventMirrorRecord.h"

#include "Tandri/Cloud/RecordFieldReader.h"
#include "Tandri/Cloud/RecordWriting.h"

#include <algorithm>
#include <iterator>

namespace tandri {

namespace {
// A mirror with key "k1" and record name "r1" is addressed as "r1"; without a record name it is
// addressed as "k1".
std::string recordName(const EventMirror& mirror) {
    return mirror.cloudKitRecordName.value_or(mirror.mirrorKey);
}
} // namespace

std::vector<platform::cloudkit::RecordID>
eventMirrorRecordIDs(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                     const platform::cloudkit::ZoneID& zoneID) {
    return recordIDsInZone(mirrors, zoneID, recordName);
}

platform::cloudkit::Record
makeEventMirrorRecord(const EventMirror& mirror, const platform::cloudkit::ZoneID& zoneID,
                      const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                      std::optional<platform::cloudkit::Record> existing) {
    // With an existing record the fields are laid over the server's copy. The name is the one
    // eventMirrorRecordIDs gives for the same mirror, so look-up and write agree.
    auto record = recordToFill(std::move(existing), eventMirrorRecordType, {recordName(mirror), zoneID},
                               parentRecordID);
    record.set("ownerMemberID", mirror.ownerMemberID);
    record.set("mirrorKey", mirror.mirrorKey);
    record.set("sourceCalendarID", mirror.sourceCalendarID);
    record.set("sourceCalendarTitle", mirror.sourceCalendarTitle);
    record.set("occurrenceStartDate", mirror.occurrenceStartDate);
    record.set("startDate", mirror.startDate);
    record.set("endDate", mirror.endDate);
    record.set("isAllDay", mirror.isAllDay);
    record.set("timeZoneIdentifier", mirror.timeZoneIdentifier);
    record.set("title", mirror.title);
    // Cleared optional texts are removed from the record; skipping them instead would leave the
    // old location, notes or link for the partner to read.
    setOrRemove(record, "location", mirror.location);
    setOrRemove(record, "notes", mirror.notes);
    setOrRemove(record, "urlString", mirror.urlString);
    record.set("calendarColorHex", mirror.calendarColorHex);
    record.set("visibilityRawValue", mirror.visibilityRawValue);
    // A mirror that is no longer deleted has no date here, and removing the field brings its
    // record back as well.
    setOrRemove(record, "deletedAt", mirror.deletedAt);
    // Set but not removed, unlike the optional fields above: an empty stable key leaves the
    // record's value in place.
    if (mirror.stableKey)
        record.set("stableKey", *mirror.stableKey);
    return record;
}

std::shared_ptr<EventMirror> eventMirrorFromRecord(const platform::cloudkit::Record& record) {
    // Designated initialisers run in order, so the first missing required field is the one reported.
    const RecordFieldReader fields(record);
    // "isAllDay" is lenient and reads as false when missing, while the texts and dates read
    // without "optional" throw. The owner is taken as the record states it.
    EventMirror mirror{.ownerMemberID = fields.text("ownerMemberID"),
                       .mirrorKey = fields.text("mirrorKey"),
                       .sourceCalendarID = fields.text("sourceCalendarID"),
                       .sourceCalendarTitle = fields.text("sourceCalendarTitle"),
                       .occurrenceStartDate = fields.date("occurrenceStartDate"),
                       .startDate = fields.date("startDate"),
                       .endDate = fields.date("endDate"),
                       .isAllDay = fields.flagOrFalse("isAllDay"),
                       .timeZoneIdentifier = fields.text("timeZoneIdentifier"),
                       .title = fields.text("title"),
                       .location = fields.optionalText("location"),
                       .notes = fields.optionalText("notes"),
                       .urlString = fields.optionalText("urlString"),
                       .calendarColorHex = fields.text("calendarColorHex"),
                       .visibilityRawValue = fields.text("visibilityRawValue"),
                       .deletedAt = fields.optionalDate("deletedAt"),
                       .cloudKitRecordName = record.recordID().recordName,
                       .stableKey = fields.optionalText("stableKey")};
    // The id follows the key and not the record name: a record named "r1" with key "k1" gives id
    // "k1" and keeps "r1" as the name for later saves.
    mirror.id = mirror.mirrorKey;
    return std::make_shared<EventMirror>(std::move(mirror));
}

std::vector<std::shared_ptr<EventMirror>>
eventMirrorsOwnedBy(const std::vector<std::shared_ptr<const platform::cloudkit::Record>>& records,
                    const std::string& ownerMemberID) {
    std::vector<std::shared_ptr<EventMirror>> owned;
    owned.reserve(records.size());
    for (const auto& record : records) {
        // One record that cannot be read throws out of the loop, so the caller gets no mirrors
        // rather than a partial list. The record's own owner field is still required, although its
        // value is replaced next.
        auto mirror = eventMirrorFromRecord(*record);
        mirror->ownerMemberID = ownerMemberID;
        owned.push_back(std::move(mirror));
    }
    // One mirror per record, in the order of the records; repeats are kept.
    return owned;
}

std::vector<std::shared_ptr<const EventMirror>>
eventMirrorsNotOwnedBy(const std::vector<std::shared_ptr<const EventMirror>>& mirrors,
                       const std::string& memberID) {
    std::vector<std::shared_ptr<const EventMirror>> others;
    // Copies the pointers and not the mirrors, in their old order. The comparison is exact, so a
    // member ID that differs just in case counts as another member.
    std::ranges::copy_if(mirrors, std::back_inserter(others),
                         [&](const auto& mirror) { return mirror->ownerMemberID != memberID; });
    return others;
}

} // namespace tandri
