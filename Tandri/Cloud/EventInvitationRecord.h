#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Model/EventInvitation.h"

#include <memory>
#include <optional>
#include <vector>

namespace tandri {

// Invitations and history requests share this record type; only the record
// name tells them apart (see CalendarAccessRequestRecord.h). An invitation
// lives in its creator's zone, named by its record name, else its id.
inline constexpr const char* eventInvitationRecordType = "EventInvitation";

// One ID per invitation in the zone, repeats dropped: the existence look-up before an upsert.
std::vector<platform::cloudkit::RecordID>
eventInvitationRecordIDs(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                         const platform::cloudkit::ZoneID& zoneID);

// Fills the server copy (see RecordWriting.h) or a new record.
platform::cloudkit::Record
makeEventInvitationRecord(const EventInvitation& invitation, const platform::cloudkit::ZoneID& zoneID,
                          const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                          std::optional<platform::cloudkit::Record> existing);

// A new invitation in no context, its id and record name the record's name,
// not archived and not waiting for an upload. Throws
// CloudKitRecordMappingError.missingField for the first required field that
// is absent, of another kind or a date that is not finite ("isAllDay" is
// required). A creator field that names another member than the record's
// creator reads as the creator.
std::shared_ptr<EventInvitation> eventInvitationFromRecord(const platform::cloudkit::Record& record);

} // namespace tandri
