#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Model/EventComment.h"

#include <memory>
#include <optional>
#include <vector>

namespace tandri {

// A comment in the zone of its event's owner, named by its record name, else
// its id. The comment-alert subscription filters on "authorMemberID".
inline constexpr const char* eventCommentRecordType = "EventComment";

// One ID per comment in the zone, repeats dropped: the existence look-up
// before an upsert and the deletion of comment records.
std::vector<platform::cloudkit::RecordID>
eventCommentRecordIDs(const std::vector<std::shared_ptr<EventComment>>& comments,
                      const platform::cloudkit::ZoneID& zoneID);

// Fills the server copy (see RecordWriting.h) or a new record; a deleted
// comment stays a record with "deletedAt".
platform::cloudkit::Record
makeEventCommentRecord(const EventComment& comment, const platform::cloudkit::ZoneID& zoneID,
                       const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                       std::optional<platform::cloudkit::Record> existing);

// A new comment in no context, its id and record name the record's name.
// Throws CloudKitRecordMappingError.missingField for the first required
// field that is absent, of another kind or a date that is not finite. An
// author field that names another member than the record's creator reads as
// the creator.
std::shared_ptr<EventComment> eventCommentFromRecord(const platform::cloudkit::Record& record);

} // namespace tandri
