#pragma once

#include <compare>
#include <string>

namespace platform::cloudkit {

// The owner name that stands for the signed-in user in the private database.
inline constexpr const char* currentUserDefaultName = "__defaultOwner__";
inline constexpr const char* defaultZoneName = "_defaultZone";

// A record zone: its name and its owner's user record name. Names are data:
// any bytes, never a path or SQL.
struct ZoneID {
    std::string zoneName = defaultZoneName;
    std::string ownerName = currentUserDefaultName;

    bool operator==(const ZoneID&) const = default;
    auto operator<=>(const ZoneID&) const = default;
};

// "<ZoneID: zoneName=..., ownerName=...>"
std::string description(const ZoneID& zoneID);

struct RecordZone {
    ZoneID zoneID;

    bool operator==(const RecordZone&) const = default;
};

} // namespace platform::cloudkit
