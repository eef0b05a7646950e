#include "Tandri/Sync/SyncKeyOperations.h"

#include <algorithm>

namespace tandri::SyncKeyOperations {

const std::string* KeysExcept::find(const std::string& key) const {
    const auto found = keys.find(key);
    return found == keys.end() || excluded.contains(key) ? nullptr : &*found;
}

std::size_t KeysExcept::size() const {
    return keys.size() -
           static_cast<std::size_t>(std::count_if(excluded.begin(), excluded.end(),
                                                  [&](const auto& key) { return keys.contains(key); }));
}

bool anyKeyMissing(const KeysExcept& keys, const CalendarSourceEvents& events,
                   const OccurrenceKeyMap& inheritedKeys) {
    // The set's own texts that events carry, told apart by address: no key is copied or hashed again.
    std::vector<const std::string*> carried;
    const std::size_t keyCount = keys.size();
    carried.reserve(std::min(keyCount, events.size()));
    std::string made;
    for (const auto& event : events) {
        const std::string& key = EventMirrorKeyPolicy::occurrenceKey(event, made);
        if (const std::string* found = keys.find(EventMirrorKeyPolicy::mappedKey(key, inheritedKeys)))
            carried.push_back(found);
    }
    if (carried.size() < keyCount)
        return true;
    std::sort(carried.begin(), carried.end());
    return static_cast<std::size_t>(std::unique(carried.begin(), carried.end()) - carried.begin()) < keyCount;
}

std::vector<std::string> stableKeysToLookUp(const CalendarSourceEvents& events, const KeysExcept& knownKeys,
                                            const OccurrenceKeyMap& inheritedKeys,
                                            const OccurrenceKeyMap& stableKeys) {
    std::vector<std::string> wanted;
    std::string made;
    for (const auto& event : events) {
        const std::string& key = EventMirrorKeyPolicy::occurrenceKey(event, made);
        if (knownKeys.contains(EventMirrorKeyPolicy::mappedKey(key, inheritedKeys)))
            continue;
        if (const auto stable = stableKeys.find(key); stable != stableKeys.end())
            wanted.push_back(stable->second);
    }
    return wanted;
}

std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars) {
    std::set<std::string> ids;
    for (const auto& calendar : calendars)
        ids.insert(calendar.id);
    return ids;
}

} // namespace tandri::SyncKeyOperations
