#pragma once

#include "Platform/CloudKit/RecordID.h"

#include <vector>

namespace tandri {

// The IDs without repeats, the first of each kept in its place: the cloud
// refuses a call that names one record twice.
std::vector<platform::cloudkit::RecordID>
uniqueRecordIDs(std::vector<platform::cloudkit::RecordID> recordIDs);

} // namespace tandri
