#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// The live record a row holds, decoded; none for a missing row or a tombstone.
std::optional<Record> live(const std::optional<StoredRecord>& row);
// The rows of the named records, in their order: one look-up per zone, however many records.
std::vector<std::optional<StoredRecord>> rows(CloudStoreTransaction& store,
                                              const std::vector<std::pair<ZoneKey, std::string>>& wanted);

} // namespace RecordRows

} // namespace platform::cloudkit
