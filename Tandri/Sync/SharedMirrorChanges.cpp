/*
 * Keeps a memory of the last merged zone in step with each new read and writes just the difference
 * to the store. Control runs from follow, which moves the kept records on and yields a Delta, to
 * apply, which either writes that Delta or declines; remember builds a fresh memory where a whole
 * merge was done instead. Between follow and apply, keyCounts and mark still describe the last
 * merge, because follow leaves them alone, and apply depends on that.
 */
#include "Tandri/Sync/SharedMirrorChanges.h"

#include "Tandri/Model/EventMirror.h"

#include <algorithm>
#include <stdexcept>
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
    // The returned pointer goes into fetched and is valid no longer than it. A zone without
    // records still passes, with zero mirrors for zero records.
    if (fetched.zones.size() != 1 || fetched.zones.front().zoneID.ownerName != ownerMemberID ||
        fetched.mirrors.size() != fetched.zones.front().records.size() ||
        fetched.zones.front().generation == 0)
        return nullptr;
    // An entry for the owner with no names in it counts as readable.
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
    // When the store cannot list the rows, that counts as a foreign write, so apply declines
    // rather than miss one.
    const auto rows = context.rowsWrittenSince<EventMirror>(merged.mark);
    if (!rows)
        return true;
    return std::ranges::any_of(*rows, [&](const EventMirror& row) {
        return row.ownerMemberID == merged.ownerMemberID || merged.keyCounts.contains(row.mirrorKey) ||
               merged.keyCounts.contains(row.id);
    });
}

Delta followChanges(MergedSharedMirrors& merged, const SharedEventMirrors::ZoneChanges& changes) {
    // Checked before anything moves, so a mismatch throws with the kept records untouched.
    if (changes.zoneID != merged.zoneID || changes.from != merged.generation)
        throw std::logic_error("A read of changes was asked from other records than the kept ones.");
    Delta delta;
    auto& kept = merged.recordsByName;
    // A removed name that is not among the kept ones is passed over and leaves no trace in the
    // delta.
    for (const auto& name : changes.removedNames)
        if (const auto found = kept.find(name); found != kept.end()) {
            delta.removed.push_back(found->second.mirror);
            kept.erase(found);
        }
    for (const auto& [record, mirror] : changes.changed) {
        const auto [found, added] =
            kept.try_emplace(nameOf(record), MergedSharedMirrors::Merged{record, mirror});
        // try_emplace leaves an existing entry as it was, so the old mirror can still be read here
        // and reported as removed before the new pair replaces it.
        if (!added) {
            delta.removed.push_back(found->second.mirror);
            found->second = {record, mirror};
        }
        delta.added.push_back(mirror);
    }
    merged.generation = changes.to;
    return delta;
}

// Both lists ascend by name; a record the feed kept is the same object in both.
Delta followWholeRead(MergedSharedMirrors& merged, const SharedEventMirrors::ZoneRecords& zone,
                      const SharedEventMirrors::Mirrors& mirrors) {
    Delta delta;
    auto& kept = merged.recordsByName;
    std::vector<std::string> gone;
    std::vector<std::size_t> arrived; // positions in the read
    auto before = kept.begin();
    const auto& after = zone.records;
    // Walks both lists like a merge of sorted runs. Kept A, B, D against a read of the same A, a
    // new B and C: A is skipped, B goes into removed and added, C is added, and D, with the read
    // used up, is removed.
    for (std::size_t j = 0; before != kept.end() || j < after.size();) {
        if (before != kept.end() && j < after.size() && before->second.record == after[j]) {
            ++before;
            ++j;
            continue;
        }
        const bool onlyBefore =
            j == after.size() || (before != kept.end() && before->first < nameOf(after[j]));
        const bool onlyAfter = before == kept.end() || (j < after.size() && nameOf(after[j]) < before->first);
        // With neither flag set, both sides have the same name but different record objects: a
        // changed record, so both blocks run and both sides advance.
        if (!onlyAfter) {
            delta.removed.push_back(before->second.mirror);
            gone.push_back(before->first);
            ++before;
        }
        if (!onlyBefore) {
            delta.added.push_back(mirrors[j]);
            arrived.push_back(j++);
        }
    }
    // The map changes only now, since the walk above held an iterator into it. Erasing comes
    // before inserting because a changed record's name is in both lists; the other way round would
    // drop its new version.
    for (const auto& name : gone)
        kept.erase(name);
    for (const std::size_t j : arrived)
        kept.insert_or_assign(nameOf(after[j]), MergedSharedMirrors::Merged{after[j], mirrors[j]});
    merged.generation = zone.generation;
    return delta;
}

// Recounts the keys from nothing, which also suits records that follow has moved on while their
// counts stayed behind.
std::optional<MergedSharedMirrors> finishRemembering(MergedSharedMirrors merged, ModelContext& context) {
    merged.keyCounts.clear();
    for (const auto& [name, kept] : merged.recordsByName)
        ++merged.keyCounts[kept.mirror->mirrorKey];
    // Taken after the merge's own writes, so that they do not show up as foreign ones in the next
    // apply.
    merged.mark = context.writeMark<EventMirror>();
    return merged;
}

} // namespace

std::optional<Delta> follow(MergedSharedMirrors& merged, const SharedEventMirrors& fetched) {
    if (fetched.changes)
        return followChanges(merged, *fetched.changes);
    const auto* zone = oneReadableZone(fetched, merged.ownerMemberID);
    if (!zone || zone->zoneID != merged.zoneID)
        return std::nullopt;
    return followWholeRead(merged, *zone, fetched.mirrors);
}

bool apply(MergedSharedMirrors& merged, const Delta& delta, const std::string& ownerMemberID,
           ModelContext& context) {
    if (merged.ownerMemberID != ownerMemberID)
        return false;
    const auto& [removed, added] = delta;
    // With 100 kept records the limit is 25 + 16 = 41 mirrors; a changed record counts twice, as
    // removed and as added.
    if (removed.size() + added.size() > merged.recordsByName.size() / 4 + 16)
        return false;
    context.save(); // so that every change made since shows among the rows written
    if (storeWrittenBesidesTheMerge(merged, context))
        return false;

    // Only the counts of the changed records' keys move: the others are read where they are.
    std::unordered_map<std::string_view, int> countChanges;
    // The keys are views into the delta's mirrors, which outlive the map. A changed record that
    // keeps its key ends at -1 + 1 = 0, so its entry stays with no change.
    for (const auto& mirror : removed)
        --countChanges[mirror->mirrorKey];
    for (const auto& mirror : added)
        ++countChanges[mirror->mirrorKey];
    const auto countBefore = [&](const std::string& key) {
        const auto found = merged.keyCounts.find(key);
        return found == merged.keyCounts.end() ? 0 : found->second;
    };
    const auto countAfter = [&](const std::string& key) {
        const auto change = countChanges.find(key);
        return countBefore(key) + (change == countChanges.end() ? 0 : change->second);
    };
    // Both sides matter: a key going from two records to one is as unfit for the short way as one
    // going from one to two.
    const auto sharedKey = [&](const std::string& key) {
        return countBefore(key) > 1 || countAfter(key) > 1;
    };
    // The stored mirrors of each added and then each removed record's key, and of each added one's id.
    std::vector<std::string> keysLookedUp, idsLookedUp;
    for (const auto& mirror : added) {
        keysLookedUp.push_back(mirror->mirrorKey);
        idsLookedUp.push_back(mirror->id);
    }
    for (const auto& mirror : removed)
        keysLookedUp.push_back(mirror->mirrorKey);
    // Results line up with the keys asked for: positions below added.size() belong to added, the
    // rest to removed. The loops below rely on that.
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
    // The shared key check leaves at most one added mirror per key, so no insert here can make an
    // earlier lookup in byKey stale.
    for (std::size_t at = 0; at < added.size(); ++at) {
        // The store gets a copy, so later changes to the stored row do not reach the mirror kept
        // in the memory.
        if (byKey[at].empty())
            context.insert(std::make_shared<EventMirror>(*added[at]));
        else
            byKey[at].front()->assignFieldsExceptKeys(*added[at]);
    }
    context.save();

    // Each key occurs once in countChanges, so countBefore still reads the old count although the
    // loop is updating keyCounts.
    for (const auto& [key, change] : countChanges) {
        const std::string name(key);
        // A key whose only record went comes to 1 - 1 = 0 and is erased; left in at zero, it would
        // still match in the check for foreign writes.
        if (const int count = countBefore(name) + change; count == 0)
            merged.keyCounts.erase(name);
        else
            merged.keyCounts[name] = count;
    }
    merged.mark = context.writeMark<EventMirror>();
    return true;
}

SharedEventMirrors::Mirrors mirrorsOf(const MergedSharedMirrors& merged) {
    SharedEventMirrors::Mirrors mirrors;
    mirrors.reserve(merged.recordsByName.size());
    for (const auto& [name, kept] : merged.recordsByName)
        mirrors.push_back(kept.mirror);
    return mirrors;
}

std::optional<MergedSharedMirrors> remember(const SharedEventMirrors& fetched,
                                            const std::string& ownerMemberID, std::size_t skipped,
                                            ModelContext& context) {
    const auto* zone = oneReadableZone(fetched, ownerMemberID);
    if (!zone || skipped > 0)
        return std::nullopt;
    MergedSharedMirrors merged{ownerMemberID, zone->zoneID, zone->generation, {}, {}, {}};
    // The records ascend by name, so the end is the right hint for each insertion.
    for (std::size_t j = 0; j < zone->records.size(); ++j)
        merged.recordsByName.emplace_hint(merged.recordsByName.end(), nameOf(zone->records[j]),
                                          MergedSharedMirrors::Merged{zone->records[j], fetched.mirrors[j]});
    return finishRemembering(std::move(merged), context);
}

std::optional<MergedSharedMirrors> remember(MergedSharedMirrors followed, const std::string& ownerMemberID,
                                            std::size_t skipped, ModelContext& context) {
    if (followed.ownerMemberID != ownerMemberID || skipped > 0)
        return std::nullopt;
    return finishRemembering(std::move(followed), context);
}

} // namespace tandri::SharedMirrorChanges
