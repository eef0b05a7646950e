#include "Tandri/Sync/SyncKeyOperations.h"

#include <algorithm>

namespace tandri::SyncKeyOperations {

bool anyKeyMissing(const KeySet& keys, const std::vector<CalendarSourceEvent>& events,
                   const OccurrenceKeyMap& inheritedKeys) {
    // The set's own texts that events carry, told apart by address: no key is copied or hashed again.
    std::vector<const std::string*> carried;
    carried.reserve(std::min(keys.size(), events.size()));
    std::string made;
    for (const auto& event : events) {
        const std::string& key = EventMirrorKeyPolicy::occurrenceKey(event, made);
        if (const auto found = keys.find(EventMirrorKeyPolicy::mappedKey(key, inheritedKeys));
            found != keys.end())
            carried.push_back(&*found);
    }
    if (carried.size() < keys.size())
        return true;
    std::sort(carried.begin(), carried.end());
    return static_cast<std::size_t>(std::unique(carried.begin(), carried.end()) - carried.begin()) <
           keys.size();
}

std::vector<std::string> stableKeysToLookUp(const std::vector<CalendarSourceEvent>& events,
                                            const KeySet& knownKeys, const OccurrenceKeyMap& inheritedKeys,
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
