#pragma once

#include "Tandri/Cloud/ZoneChangeSnapshot.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tandri {

// The folder of snapshot files, each a binary property list. File names
// come from the feed, built of sanitised parts only.
struct ZoneChangeSnapshotStore {
    std::filesystem::path directory;

    // Creates the folder as needed and replaces the file atomically. Throws
    // std::runtime_error (a folder or file that cannot be written, a name too long).
    void save(const ZoneChangeSnapshot& snapshot, const std::string& fileName) const;
    // None for a missing, unreadable or undecodable file.
    std::optional<ZoneChangeSnapshot> load(const std::string& fileName) const;
    // Never fails; a missing file is no error.
    void remove(const std::string& fileName) const;
};

// The snapshot as a binary property list with the keys "format", "signature",
// "tokenData" (left out without a token), "lastFullFetchAt" and "recordDataByName".
std::string encodedZoneChangeSnapshot(const ZoneChangeSnapshot& snapshot);
// None for anything but such a property list with values of those types.
std::optional<ZoneChangeSnapshot> decodedZoneChangeSnapshot(const std::string& bytes);

} // namespace tandri
