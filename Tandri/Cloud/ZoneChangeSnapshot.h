#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tandri {

// The content of one snapshot file: where the zone's change feed left off and
// every kept record as its archive.
struct ZoneChangeSnapshot {
    std::int64_t format = 1;
    // The feed's signature when the snapshot was first built.
    std::string signature;
    // The server change token's bytes; a snapshot the feed writes always holds one.
    std::optional<platform::Data> tokenData;
    // When the last full fetch of the zone began.
    platform::Date lastFullFetchAt;
    std::map<std::string, platform::Data> recordDataByName;

    bool operator==(const ZoneChangeSnapshot&) const = default;
};

} // namespace tandri
