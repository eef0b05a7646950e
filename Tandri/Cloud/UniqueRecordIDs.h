#pragma once

#include "Platform/CloudKit/RecordID.h"

#include <vector>

namespace tandri {

// The IDs without repeats: the first occurrence of each stays, in list order.
// The one such dedupe of record IDs.
std::vector<platform::cloudkit::RecordID>
uniqueRecordIDs(const std::vector<platform::cloudkit::RecordID>& ids);

} // namespace tandri
