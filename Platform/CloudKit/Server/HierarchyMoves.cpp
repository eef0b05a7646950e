/*
 * Turns changed parent chains into rows that a zone's change fetch can deliver. The reparenting
 * and deleting calls run while the old chains still stand and note the shared top each record had.
 * Once the new chains are written, apply works out each top again, skips moves that changed
 * nothing and walks the subtree below the others. Both sides use sharedTopOf, so an unshared root
 * counts the same as no root.
 */
#include "Platform/CloudKit/Server/HierarchyMoves.h"

#include "Platform/CloudKit/Server/RecordRows.h"
#include "Platform/CloudKit/Server/ZoneAccess.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloudkit {

namespace {
// A control character no sensible record name begins with; names that do are refused.
constexpr std::string_view departurePrefix = "\x1f"
                                             "departed:";

struct Child {
    std::string recordName;
    std::string recordType;
};

// The zone's live records by the name they hang under; the store keeps no such index.
std::multimap<std::string, Child> childrenByParent(CloudStoreTransaction& store, const ZoneKey& zone) {
    // Tombstones are left out, so departure rows are not taken for children. Children of a record
    // just deleted still name it as parent and are found under its name.
    std::multimap<std::string, Child> children;
    store.forEachChange(zone, 0, false, [&](const StoredRecord& row) {
        if (!row.hierarchyName.empty())
            children.emplace(row.hierarchyName, Child{row.recordName, row.recordType});
    });
    return children;
}
} // namespace

bool HierarchyMoves::isDepartureRow(const std::string& rowName) {
    return rowName.starts_with(departurePrefix);
}

// Cuts the prefix off by length without comparing it, so call it only for names isDepartureRow
// accepts.
std::string HierarchyMoves::departedRecordName(const std::string& rowName) {
    return rowName.substr(departurePrefix.size());
}

std::optional<std::string> HierarchyMoves::sharedTopOf(const std::string& recordName) {
    const auto top = ShareHierarchy(call_.store, zone_).topOf(recordName);
    if (!top)
        return std::nullopt;
    const auto root = RecordRows::read(call_, zone_, *top);
    if (!root || !root->shareReference())
        return std::nullopt;
    return top;
}

void HierarchyMoves::reparenting(const std::string& recordName) {
    moves_.push_back({recordName, false, sharedTopOf(recordName)});
}

void HierarchyMoves::deleting(const std::string& recordName) {
    moves_.push_back({recordName, true, sharedTopOf(recordName)});
}

void HierarchyMoves::leave(const std::string& recordName, const std::string& recordType,
                           const std::string& formerTop) {
    // The row sits beside the record's own row under another name, so a record that lives on keeps
    // its data. A later departure of the same record replaces this row.
    call_.store.putRecord(zone_, StoredRecord{std::string(departurePrefix) + recordName,
                                              recordType,
                                              call_.store.nextZoneSequence(zone_),
                                              true,
                                              formerTop,
                                              {}});
}

void HierarchyMoves::apply() {
    std::optional<std::multimap<std::string, Child>> children;
    std::set<std::string> touched;
    for (const auto& move : moves_) {
        // With R shared, A under R and B under A, deleting A gives no top against a former top of
        // R: B gets a departure row naming R, while A has its own tombstone.
        const auto top = move.deleted ? std::nullopt : sharedTopOf(move.recordName);
        // Deleting a shared root ends its share, and with it the participants' view.
        if (top == move.formerTop || (move.deleted && move.formerTop == move.recordName))
            continue;
        if (move.formerTop && !move.deleted)
            if (const auto moved = call_.store.record(zone_, move.recordName))
                leave(move.recordName, moved->recordType, *move.formerTop);
        // Built at the first move that needs it and reused, since nothing in this loop changes a
        // live row's parent.
        if (!children)
            children = childrenByParent(call_.store, zone_);
        std::vector<std::string> pending{move.recordName};
        while (!pending.empty()) {
            const std::string parent = std::move(pending.back());
            pending.pop_back();
            const auto [first, last] = children->equal_range(parent);
            for (auto child = first; child != last; ++child) {
                const auto& [name, type] = child->second;
                if (!touched.insert(name).second)
                    continue; // a loop, or reached through another move
                pending.push_back(name);
                if (move.formerTop)
                    leave(name, type, *move.formerTop);
                if (!top)
                    continue;
                auto row = call_.store.record(zone_, name);
                // Same content under a new sequence: the modification did not write this
                // descendant, so a fetch from an earlier token would otherwise miss it.
                row->sequence = call_.store.nextZoneSequence(zone_);
                call_.store.putRecord(zone_, *row);
            }
        }
    }
}

} // namespace platform::cloudkit
