#pragma once

#include "Platform/CloudKit/ZoneID.h"

#include <compare>
#include <string>

namespace platform::cloudkit {

// A record's identity: its name within a zone. Equal when name and zone are.
struct RecordID {
    std::string recordName;
    ZoneID zoneID;

    bool operator==(const RecordID&) const = default;
    auto operator<=>(const RecordID&) const = default;
};

// "<RecordID: recordName=..., zoneID=<ZoneID: ...>>"
std::string description(const RecordID& recordID);

// A reference to another record (a parent, a share); the action is always
// "none": deleting the target leaves the referring record alone.
struct Reference {
    RecordID recordID;

    bool operator==(const Reference&) const = default;
};

} // namespace platform::cloudkit
