/*
 * Tracks where the occurrence keys carried by events and the live uploaded IDs disagree, so that a
 * run need not compare them all again. update must come first: it rechecks the IDs the book
 * reports changed, then counts events in and out, rechecking a key when it gains its first event
 * or loses its last. If either side has no usable change list, classifyAll rebuilds both sets from
 * the counts. The const queries then read the sets through the caller's key maps, and need the
 * same IDs that update was given.
 */
#include "Tandri/Calendar/UploadedKeyCoverage.h"

#include "Tandri/Calendar/SetMembership.h"

#include <string_view>

namespace tandri {

bool UploadedKeyCoverage::isLive(const std::string& key, const UploadedShadowIDBook::IDs& ids) {
    return ids.uploaded->contains(key) && !ids.tombstones->contains(key);
}

// Decides both sets for one key from the present counts and IDs alone, so repeating it for a key
// does no harm. The two conditions exclude each other: a key that is both live and carried, or
// neither, belongs in neither set.
void UploadedKeyCoverage::classify(const std::string& key, const UploadedShadowIDBook::IDs& ids) {
    const bool live = isLive(key, ids);
    const bool carried = keyCounts_.contains(key);
    setMember(uncovered_, key, live && !carried);
    setMember(notUploaded_, key, carried && !live);
}

void UploadedKeyCoverage::classifyAll(const UploadedShadowIDBook::IDs& ids) {
    uncovered_.clear();
    notUploaded_.clear();
    for (const std::string& id : *ids.uploaded)
        if (!ids.tombstones->contains(id) && !keyCounts_.contains(id))
            uncovered_.insert(id);
    for (const auto& [key, count] : keyCounts_)
        if (!isLive(key, ids))
            notUploaded_.insert(key);
}

// Only a step between zero and one events can change a key's class. With two events on a key, the
// first drop leaves 1 and returns; the second reaches 0, erases the entry and classifies.
void UploadedKeyCoverage::countKey(const std::string& key, bool in,
                                   const UploadedShadowIDBook::IDs* classifying) {
    if (in) {
        if (++keyCounts_[key] > 1)
            return;
    } else {
        // The key must have been counted in before: the entry is used without a check, and its
        // count is then at least 1.
        const auto found = keyCounts_.find(key);
        if (--found->second > 0)
            return;
        // A count of 0 may not stay in the map, because contains() is what tells a carried key.
        keyCounts_.erase(found);
    }
    if (classifying)
        classify(key, *classifying);
}

bool UploadedKeyCoverage::countEvents(const CalendarSourceEvents& events, const EventBatchChanges::Step& step,
                                      const UploadedShadowIDBook::IDs* classifying) {
    std::string made;
    const EventBatchChanges::Changes* changes = step.since(batch_);
    if (!changes) {
        // Nothing is classified here; returning false makes update rebuild both sets from the new
        // counts.
        keyCounts_.clear();
        for (const CalendarSourceEvent& event : events)
            ++keyCounts_[EventMirrorKeyPolicy::occurrenceKey(event, made)];
        return false;
    }
    // Adding before dropping keeps a key that an event leaves and another takes up at 1, 2, 1, so
    // it is never erased and classified in between.
    for (const auto& event : changes->added)
        countKey(EventMirrorKeyPolicy::occurrenceKey(*event, made), true, classifying);
    for (const auto& event : changes->dropped)
        countKey(EventMirrorKeyPolicy::occurrenceKey(*event, made), false, classifying);
    return true;
}

void UploadedKeyCoverage::update(const CalendarSourceEvents& events, const EventBatchChanges::Step& step,
                                 const UploadedShadowIDBook::IDs& ids) {
    // The book's change list tells what changed since its call before, which must be the one last seen here.
    const bool patchIDs = ids.changed && update_ > 0 && ids.call == bookCall_ + 1;
    // Kept even when patching is ruled out, so the next run can patch again. After call 4, call 5
    // can be patched; call 6 would mean that the changes of 5 were never seen.
    bookCall_ = ids.call;
    if (patchIDs)
        for (const std::string& id : *ids.changed)
            classify(id, ids);
    // These IDs were classified against the old counts; countEvents puts right the keys whose
    // first or last event changes. It gets null when a rebuild follows anyway.
    const bool patched = countEvents(events, step, patchIDs ? &ids : nullptr);
    ++update_;
    if (!patchIDs || !patched)
        classifyAll(ids);
}

bool UploadedKeyCoverage::anyKeyMissing(const OccurrenceKeyMap& inheritedKeys,
                                        const UploadedShadowIDBook::IDs& ids) const {
    if (inheritedKeys.empty())
        return !uncovered_.empty();
    // The keys events carry in place of their own.
    std::unordered_set<std::string_view> inherited;
    // If an event's key A inherits B, B counts as covered though no event has it as its own key,
    // and A needs another event inheriting it. Keys that no event carries are passed over.
    for (const auto& [key, inheritedKey] : inheritedKeys)
        if (keyCounts_.contains(key))
            inherited.insert(inheritedKey);
    for (const std::string& id : uncovered_)
        if (!inherited.contains(id))
            return true;
    // A live ID whose events all carry another key in its place.
    for (const auto& [key, inheritedKey] : inheritedKeys)
        if (keyCounts_.contains(key) && isLive(key, ids) && !inherited.contains(key))
            return true;
    return false;
}

std::set<std::string> UploadedKeyCoverage::stableKeysToLookUp(const OccurrenceKeyMap& inheritedKeys,
                                                              const OccurrenceKeyMap& stableKeys,
                                                              const UploadedShadowIDBook::IDs& ids) const {
    std::set<std::string> wanted;
    const auto want = [&](const std::string& key) {
        if (const auto stable = stableKeys.find(key); stable != stableKeys.end() && !stable->second.empty())
            wanted.insert(stable->second);
    };
    // A key with an inherited one is judged by that one in the next loop, so it is skipped here
    // even when it is not uploaded itself.
    for (const std::string& key : notUploaded_)
        if (!inheritedKeys.contains(key))
            want(key);
    for (const auto& [key, inheritedKey] : inheritedKeys)
        if (keyCounts_.contains(key) && !isLive(inheritedKey, ids))
            want(key);
    return wanted;
}

} // namespace tandri
