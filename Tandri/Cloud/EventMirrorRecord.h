#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// One shared event occurrence in its owner's "CoupleSpace" zone: a wire
// format the partner's device reads too. Named by the mirror's record name,
// else its mirror key; texts stored exactly as the model holds them.
inline constexpr const char* eventMirrorRecordType = "EventMirror";

// One ID per mirror in the zone, repeats dropped: the existence look-up before an upsert.
std::vector<platform::cloudkit::RecordID>
eventMirrorRecordIDs(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                     const platform::cloudkit::ZoneID& zoneID);

// Fills the server copy (see RecordWriting.h) or a new record. A mirror
// without a stable key never erases the one the record holds: the
// stable-key query finds the record by it.
platform::cloudkit::Record
makeEventMirrorRecord(const EventMirror& mirror, const platform::cloudkit::ZoneID& zoneID,
                      const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                      std::optional<platform::cloudkit::Record> existing);

// A new mirror in no context, its id the mirror key and its record name the
// record's. Throws CloudKitRecordMappingError.missingField for the first
// required field that is absent, of another kind or a date that is not finite.
std::shared_ptr<EventMirror> eventMirrorFromRecord(const platform::cloudkit::Record& record);

// The records' mirrors with the owner the caller knows (a shared zone's
// owner, whatever the records say). Throws as eventMirrorFromRecord.
std::vector<std::shared_ptr<EventMirror>>
eventMirrorsOwnedBy(const std::vector<std::shared_ptr<const platform::cloudkit::Record>>& records,
                    const std::string& ownerMemberID);
// The mirrors of anyone but the member (exact texts), so that the partner's
// zone never hands the user's own events back as the partner's.
std::vector<std::shared_ptr<const EventMirror>>
eventMirrorsNotOwnedBy(const std::vector<std::shared_ptr<const EventMirror>>& mirrors,
                       const std::string& memberID);

} // namespace tandri
