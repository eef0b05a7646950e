#pragma once

#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordArchiving.h"
#include "Platform/CloudKit/Server/ByteCoding.h"

namespace platform::cloudkit {

// The cloud's side of archiveRecord: decoding fails with ArchiveDecodingError
// on anything but a record's archive.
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
