#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"

#include <map>
#include <set>

namespace tandri {

// What a record modification saved and deleted. Any failed record fails the
// whole call, so only successes are here; a record the cloud gave no answer
// for is absent.
struct ModifyRecordsResult {
    // Each saved record as the server now holds it.
    std::map<platform::cloudkit::RecordID, platform::cloudkit::Record> saveResults;
    std::set<platform::cloudkit::RecordID> deleteResults;
};

} // namespace tandri
