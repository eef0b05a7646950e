#pragma once

#include "Tandri/Cloud/ZoneChangeJournal.h"
#include "Tandri/Cloud/ZoneChangeSnapshot.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tandri {

// The folder of snapshot files, each a binary property list, and beside
// each the journal of what later reads changed (the file name and
// ".journal"), so a read that changed a few records writes those alone.
// File names come from the feed, built of sanitised parts only.
struct ZoneChangeSnapshotStore {
    std::filesystem::path directory;

    // Creates the folder as needed, replaces the file atomically and drops its
    // journal. Throws std::runtime_error (a folder or file that cannot be
    // written, a name too long).
    void save(const ZoneChangeSnapshot& snapshot, const std::string& fileName) const;
    // Appends the entry to the file's journal and makes it durable. True once
    // the journal has grown to half the file or more: a save of the whole
    // snapshot is then due. Throws std::runtime_error.
    bool appendChanges(const ZoneChangeJournalEntry& entry, const std::string& fileName) const;
    // The file with its journal applied. None for a missing, unreadable or
    // undecodable file; an unreadable journal leaves the file as it is.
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
