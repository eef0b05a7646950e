/*
 * Adds one record name to a bounded list that runs from oldest to newest.
 */
#include "Tandri/Sync/SeenPushRecordNames.h"

#include <algorithm>

namespace tandri {

std::vector<std::string> appendingSeenPushRecordName(const std::string& recordName,
                                                     std::vector<std::string> seen) {
    if (std::find(seen.begin(), seen.end(), recordName) != seen.end())
        return seen;
    seen.push_back(recordName);
    // At 201 names the first one goes; at 200 nothing does.
    if (seen.size() > seenPushRecordNameLimit)
        seen.erase(seen.begin(), seen.end() - seenPushRecordNameLimit);
    return seen;
}

} // namespace tandri
