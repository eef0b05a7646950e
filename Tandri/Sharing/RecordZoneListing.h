#pragma once

#include "Platform/CloudKit/Database.h"
#include "Platform/CloudKit/ZoneID.h"

#include <vector>

namespace tandri {

// Every zone of the database; a listing that brings back neither zones nor
// an error fails with internalError (1).
std::vector<platform::cloudkit::RecordZone> fetchAllRecordZones(platform::cloudkit::Database& database);

} // namespace tandri
