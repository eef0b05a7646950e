/*
 * Copies the list in one pass, keeping an ID only when a set takes it as new: A, B, A gives A, B.
 */
#include "Tandri/Cloud/UniqueRecordIDs.h"

#include <set>

namespace tandri {

std::vector<platform::cloudkit::RecordID>
uniqueRecordIDs(const std::vector<platform::cloudkit::RecordID>& ids) {
    std::set<platform::cloudkit::RecordID> seen;
    std::vector<platform::cloudkit::RecordID> unique;
    for (const auto& id : ids)
        if (seen.insert(id).second)
            unique.push_back(id);
    return unique;
}

} // namespace tandri
