#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/Server/ServerCall.h"

namespace platform::cloudkit {

namespace RecordRows {

// The name a record hangs under: a share's root, else the parent's name, else empty.
std::string parentNameOf(const Record& record);
// Writes a live record (stored form) as the next change: system fields
// stamped with the caller and now, a new change tag, changes cleared.
// Returns the record as stored.
Record write(const ServerCall& call, const ZoneKey& zone, Record record);
// The live record of that name, decoded; none when missing or deleted.
std::optional<Record> read(const ServerCall& call, const ZoneKey& zone, const std::string& recordName);

} // namespace RecordRows

} // namespace platform::cloudkit
