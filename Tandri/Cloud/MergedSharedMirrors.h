#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Cloud/SharedEventMirrors.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tandri {

// What the last merge of a partner's zone left in a store: every record of
// the zone made a mirror there, none held by another owner, nothing read
// badly. The next merge needs to apply only the records that changed since,
// as long as nothing else wrote what the merge relies on.
struct MergedSharedMirrors {
    std::string ownerMemberID;
    platform::cloudkit::ZoneID zoneID;
    ZoneChangeFeed::Records records;                     // ascending by name
    SharedEventMirrors::Mirrors mirrors;                 // each record's mirror, in the same order
    std::unordered_map<std::string, int> keyCounts;      // how many records name each key
    platform::persistence::ModelContext::WriteMark mark; // the store after the merge's last save
};

} // namespace tandri
