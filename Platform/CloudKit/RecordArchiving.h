#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/Data.h"

#include <optional>

namespace platform::cloudkit {

// A record as bytes and back, losslessly (type, ID, fields with their kinds,
// parent, system fields, change marks, share details): the archive a client
// keeps on disk, such as a cache of zone changes.
Data archiveRecord(const Record& record);
// None for bytes that are not a record's archive.
std::optional<Record> recordFromArchive(const Data& bytes);

} // namespace platform::cloudkit
