#pragma once

#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/Server/ByteCoding.h"

namespace platform::cloudkit {

// A record as bytes and back, losslessly: type, ID, fields with their kinds,
// parent, share reference, system fields, changed keys and, on a share, its
// participants, requesters and pending changes. Decoding fails with
// ArchiveDecodingError on anything else.
Data archiveRecord(const Record& record);
Record unarchiveRecord(const Data& bytes);

// The parts, for the other archives of the cloud.
void writeZoneID(ByteWriter& writer, const ZoneID& zoneID);
ZoneID readZoneID(ByteReader& reader);
void writeRecordID(ByteWriter& writer, const RecordID& recordID);
RecordID readRecordID(ByteReader& reader);
void writePredicate(ByteWriter& writer, const QueryPredicate& predicate);
QueryPredicate readPredicate(ByteReader& reader);
void writeNameComponents(ByteWriter& writer, const std::optional<PersonNameComponents>& name);
std::optional<PersonNameComponents> readNameComponents(ByteReader& reader);

} // namespace platform::cloudkit
