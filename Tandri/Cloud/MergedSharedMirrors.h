#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"
#include "Tandri/Model/EventMirror.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace tandri {

// What the last merge of a partner's zone left in a store: every record of
// the zone made a mirror there, none held by another owner, nothing read
// badly. The next merge needs to apply only the records that changed since,
// as long as nothing else wrote what the merge relies on.
struct MergedSharedMirrors {
    struct Merged {
        ZoneChangeFeed::SharedRecord record;
        std::shared_ptr<const EventMirror> mirror;
    };

    std::string ownerMemberID;
    platform::cloudkit::ZoneID zoneID;
    std::uint64_t generation = 0;                        // the feed's list the records are of
    std::map<std::string, Merged> recordsByName;         // every mirror record of the zone
    std::unordered_map<std::string, int> keyCounts;      // how many records name each key
    platform::persistence::ModelContext::WriteMark mark; // the store after the merge's last save
};

} // namespace tandri
