#include "Tandri/Sync/SyncKeyOperations.h"

namespace tandri::SyncKeyOperations {

std::vector<std::string> occurrenceKeysInheriting(const CalendarSourceEvents& events,
                                                  const OccurrenceKeyMap& inheritedKeys) {
    std::vector<std::string> keys;
    keys.reserve(events.size());
    for (const auto& event : events)
        keys.push_back(
            EventMirrorKeyPolicy::mappedKey(EventMirrorKeyPolicy::occurrenceKey(event), inheritedKeys));
    return keys;
}

std::vector<std::string> stableKeysToLookUp(const CalendarSourceEvents& events, const KeySet& knownKeys,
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

KeySet keysExcept(const KeySet& excluded, const KeySet& keys) {
    KeySet kept;
    for (const auto& key : keys)
        if (!excluded.contains(key))
            kept.insert(key);
    return kept;
}

std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars) {
    std::set<std::string> ids;
    for (const auto& calendar : calendars)
        ids.insert(calendar.id);
    return ids;
}

} // namespace tandri::SyncKeyOperations
