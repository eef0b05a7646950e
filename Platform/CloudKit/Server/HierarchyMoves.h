#pragma once

#include "Platform/CloudKit/Server/CloudStore.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// What the participants of a share learn when parent chains change under it.
// A record that stops reaching a shared root (moved away, or its ancestor
// deleted) leaves a departure row: a tombstone under a reserved name that
// names the root it left, so a participant's change fetch since then reports
// it as deleted. A subtree moved under a shared root is touched whole, so
// that root's participants fetch every record of it, not only the moved one.
class HierarchyMoves {
public:
    HierarchyMoves(const ServerCall& call, ZoneKey zone) : call_(call), zone_(std::move(zone)) {}

    // Called before the modification writes anything, for an existing record
    // whose parent changes, or one that is deleted (its own tombstone already
    // tells who may see its deletion).
    void reparenting(const std::string& recordName);
    void deleting(const std::string& recordName);
    // Called after the modification wrote its records.
    void apply();

    // Reserved names: clients never see or write them.
    static bool isDepartureRow(const std::string& rowName);
    static std::string departedRecordName(const std::string& rowName);

private:
    struct Move {
        std::string recordName;
        bool deleted = false;
        std::optional<std::string> formerTop; // a shared root only
    };

    std::optional<std::string> sharedTopOf(const std::string& recordName);
    void leave(const std::string& recordName, const std::string& recordType, const std::string& formerTop);

    const ServerCall& call_;
    ZoneKey zone_;
    std::vector<Move> moves_;
};

} // namespace platform::cloudkit
