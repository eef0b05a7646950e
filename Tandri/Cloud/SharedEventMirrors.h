#pragma once

#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"
#include "Tandri/Model/EventMirror.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
        std::uint64_t generation = 0; // the feed's list the records are of
    };
    // The feed's list of one zone that a reader already holds.
    struct ZoneGeneration {
        platform::cloudkit::ZoneID zoneID;
        std::uint64_t generation = 0;
    };
    // What changed in the one zone read since the list asked from, every
    // changed record readable: each changed record with its mirror, and the
    // names that left the zone's mirror records, both ascending by name.
    struct ZoneChanges {
        platform::cloudkit::ZoneID zoneID;
        std::uint64_t from = 0, to = 0;
        std::vector<std::pair<ZoneChangeFeed::SharedRecord, std::shared_ptr<const EventMirror>>> changed;
        std::vector<std::string> removedNames;
    };

    Mirrors mirrors;
    std::map<std::string, std::set<std::string>> unreadableRecordNamesByOwner;
    std::vector<ZoneRecords> zones; // in read order, as the mirrors are
    // Instead of the three above where the read could tell only what changed.
    std::optional<ZoneChanges> changes;
};

} // namespace tandri
