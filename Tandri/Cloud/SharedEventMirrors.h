#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"
#include "Tandri/Model/EventMirror.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// The partners' mirrors one read could use, and by zone owner the names of
// the records it had to leave out unread: those are not gone from the cloud.
struct SharedEventMirrors {
    // Shared with the reader's cache and never changed: a record the feed
    // still holds unchanged gives the same mirror at the next read.
    using Mirrors = std::vector<std::shared_ptr<const EventMirror>>;
    // The mirror records of one zone as the feed holds them, ascending by
    // name: a record the feed still holds unchanged is the same object at the
    // next read.
    struct ZoneRecords {
        platform::cloudkit::ZoneID zoneID;
        ZoneChangeFeed::Records records;
    };

    Mirrors mirrors;
    std::map<std::string, std::set<std::string>> unreadableRecordNamesByOwner;
    std::vector<ZoneRecords> zones; // in read order, as the mirrors are
};

} // namespace tandri
