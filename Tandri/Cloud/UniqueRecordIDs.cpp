#include "Tandri/Cloud/UniqueRecordIDs.h"

#include <set>

namespace tandri {

std::vector<platform::cloudkit::RecordID>
uniqueRecordIDs(std::vector<platform::cloudkit::RecordID> recordIDs) {
    std::set<platform::cloudkit::RecordID> seen;
    std::vector<platform::cloudkit::RecordID> unique;
    unique.reserve(recordIDs.size());
    for (auto& recordID : recordIDs)
        if (seen.insert(recordID).second)
            unique.push_back(std::move(recordID));
    return unique;
}

} // namespace tandri
