#include "Tandri/Sync/SharedMirrorChanges.h"

#include "Tandri/Model/EventMirror.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace tandri::SharedMirrorChanges {

namespace {

using platform::persistence::ModelContext;
using Mirrors = std::vector<std::shared_ptr<EventMirror>>;

// The read's one zone when it is the owner's and every record made a mirror,
// so that mirrors and records pair up by position.
const SharedEventMirrors::ZoneRecords* oneReadableZone(const SharedEventMirrors& fetched,
                                                       const std::string& ownerMemberID) {
    if (fetched.zones.size() != 1 || fetched.zones.front().zoneID.ownerName != ownerMemberID ||
        fetched.mirrors.size() != fetched.zones.front().records.size())
        return nullptr;
    const auto unreadable = fetched.unreadableRecordNamesByOwner.find(ownerMemberID);
    if (unreadable != fetched.unreadableRecordNamesByOwner.end() && !unreadable->second.empty())
        return nullptr;
    return &fetched.zones.front();
}

const std::string& nameOf(const ZoneChangeFeed::SharedRecord& record) {
    return record->recordID().recordName;
}

bool heldByAnotherOwner(const Mirrors& holders, const std::string& ownerMemberID) {
    return std::ranges::any_of(holders,
                               [&](const auto& mirror) { return mirror->ownerMemberID != ownerMemberID; });
}

// Whether a write since the merge could make the whole merge end otherwise
// for a record that did not change: one of the owner's mirrors, or another
// owner's taking or leaving a key or id of the zone's.
bool storeWrittenBesidesTheMerge(const MergedSharedMirrors& merged, ModelContext& context) {
    const auto rows = context.rowsWrittenSince<EventMirror>(merged.mark);
    if (!rows)
        return true;
    return std::ranges::any_of(*rows, [&](const EventMirror& row) {
        return row.ownerMemberID == merged.ownerMemberID || merged.keyCounts.contains(row.mirrorKey) ||
               merged.keyCounts.contains(row.id);
    });
}

} // namespace

bool apply(MergedSharedMirrors& merged, const SharedEventMirrors& fetched, const std::string& ownerMemberID,
           ModelContext& context) {
    const auto* zone = oneReadableZone(fetched, ownerMemberID);
    if (!zone || merged.ownerMemberID != ownerMemberID || merged.zoneID != zone->zoneID)
        return false;
    context.save(); // so that every change made since shows among the rows written
    if (storeWrittenBesidesTheMerge(merged, context))
        return false;

    // Both lists ascend by name; a record the feed kept is the same object in both.
    const auto& before = merged.records;
    const auto& after = zone->records;
    constexpr std::size_t addedRecord = static_cast<std::size_t>(-1);
    std::vector<std::size_t> removed, added; // positions in before and after
    // Each record of after by the position it kept from before, so that its key moves rather than copies.
    std::vector<std::size_t> keptFrom;
    keptFrom.reserve(after.size());
    for (std::size_t i = 0, j = 0; i < before.size() || j < after.size();) {
        if (i < before.size() && j < after.size() && before[i] == after[j]) {
            keptFrom.push_back(i++);
            ++j;
            continue;
        }
        const bool onlyBefore =
            j == after.size() || (i < before.size() && nameOf(before[i]) < nameOf(after[j]));
        const bool onlyAfter =
            i == before.size() || (j < after.size() && nameOf(after[j]) < nameOf(before[i]));
        if (!onlyAfter)
            removed.push_back(i++);
        if (!onlyBefore) {
            keptFrom.push_back(addedRecord);
            added.push_back(j++);
        }
    }
    if (removed.size() + added.size() > after.size() / 4 + 16)
        return false;

    // Only the counts of the changed records' keys move: the others are read where they are.
    std::unordered_map<std::string_view, int> countChanges;
    for (const std::size_t i : removed)
        --countChanges[merged.mirrors[i]->mirrorKey];
    for (const std::size_t j : added)
        ++countChanges[fetched.mirrors[j]->mirrorKey];
    const auto countBefore = [&](const std::string& key) {
        const auto found = merged.keyCounts.find(key);
        return found == merged.keyCounts.end() ? 0 : found->second;
    };
    const auto countAfter = [&](const std::string& key) {
        const auto change = countChanges.find(key);
        return countBefore(key) + (change == countChanges.end() ? 0 : change->second);
    };
    const auto sharedKey = [&](const std::string& key) {
        return countBefore(key) > 1 || countAfter(key) > 1;
    };
    // The stored mirrors of each added and then each removed record's key, and of each added one's id.
    std::vector<std::string> keysLookedUp, idsLookedUp;
    for (const std::size_t j : added) {
        keysLookedUp.push_back(fetched.mirrors[j]->mirrorKey);
        idsLookedUp.push_back(fetched.mirrors[j]->id);
    }
    for (const std::size_t i : removed)
        keysLookedUp.push_back(merged.mirrors[i]->mirrorKey);
    const auto byKey = context.fetchEach(&EventMirror::mirrorKey, keysLookedUp);
    const auto byID = context.fetchEach(&EventMirror::id, idsLookedUp);
    for (std::size_t at = 0; at < keysLookedUp.size(); ++at)
        if (sharedKey(keysLookedUp[at]) || heldByAnotherOwner(byKey[at], ownerMemberID))
            return false;
    for (const auto& holders : byID)
        if (heldByAnotherOwner(holders, ownerMemberID))
            return false;

    // As the whole merge: first the owner's mirrors of keys the zone no longer has go, then the changed
    // records are written.
    for (std::size_t at = added.size(); at < keysLookedUp.size(); ++at)
        if (countAfter(keysLookedUp[at]) == 0)
            for (const auto& stored : byKey[at])
                context.remove(stored);
    context.save();
    for (std::size_t at = 0; at < added.size(); ++at) {
        const auto& mirror = fetched.mirrors[added[at]];
        if (byKey[at].empty())
            context.insert(std::make_shared<EventMirror>(*mirror));
        else
            byKey[at].front()->assignFieldsExceptKeys(*mirror);
    }
    context.save();

    for (const auto& [key, change] : countChanges) {
        const std::string name(key);
        if (const int count = countBefore(name) + change; count == 0)
            merged.keyCounts.erase(name);
        else
            merged.keyCounts[name] = count;
    }
    if (!removed.empty() || !added.empty()) {
        // Moved, not copied: no kept record's or mirror's owner count is touched.
        ZoneChangeFeed::Records records;
        SharedEventMirrors::Mirrors mirrors;
        records.reserve(after.size());
        mirrors.reserve(after.size());
        for (std::size_t j = 0; j < after.size(); ++j) {
            const bool isAdded = keptFrom[j] == addedRecord;
            records.push_back(isAdded ? after[j] : std::move(merged.records[keptFrom[j]]));
            mirrors.push_back(isAdded ? fetched.mirrors[j] : std::move(merged.mirrors[keptFrom[j]]));
        }
        merged.records = std::move(records);
        merged.mirrors = std::move(mirrors);
    }
    merged.mark = context.writeMark<EventMirror>();
    return true;
}

std::optional<MergedSharedMirrors> remember(const SharedEventMirrors& fetched,
                                            const std::string& ownerMemberID, std::size_t skipped,
                                            ModelContext& context) {
    const auto* zone = oneReadableZone(fetched, ownerMemberID);
    if (!zone || skipped > 0)
        return std::nullopt;
    MergedSharedMirrors merged{ownerMemberID,   zone->zoneID, zone->records,
                               fetched.mirrors, {},           context.writeMark<EventMirror>()};
    for (const auto& mirror : fetched.mirrors)
        ++merged.keyCounts[mirror->mirrorKey];
    return merged;
}

} // namespace tandri::SharedMirrorChanges
