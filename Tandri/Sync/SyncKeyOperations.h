#pragma once

#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// The small key operations the steps of a run share. Each keeps the order of
// its input and none fails.
namespace tandri::SyncKeyOperations {

using KeySet = std::unordered_set<std::string>;

// The keys of one set that another does not hold, read in place: neither is copied.
struct KeysExcept {
    const KeySet& keys;
    const KeySet& excluded;

    // The set's own text of the key, or null when the difference lacks it.
    const std::string* find(const std::string& key) const;
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    std::size_t size() const;
};

// Whether some key of the set is no event's occurrence key, replaced through the inherited-key map.
bool anyKeyMissing(const KeysExcept& keys, const CalendarSourceEvents& events,
                   const OccurrenceKeyMap& inheritedKeys);
// For each event whose inherited key is not known, the stable key of its own
// occurrence key (not the inherited one), when it has one.
std::vector<std::string> stableKeysToLookUp(const CalendarSourceEvents& events, const KeysExcept& knownKeys,
                                            const OccurrenceKeyMap& inheritedKeys,
                                            const OccurrenceKeyMap& stableKeys);
std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars);

} // namespace tandri::SyncKeyOperations
