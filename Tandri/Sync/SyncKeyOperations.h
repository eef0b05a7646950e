#pragma once

#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Calendar/CalendarSourceEvent.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// The small key operations the steps of a run share. Each keeps the order of
// its input and none fails.
namespace tandri::SyncKeyOperations {

using KeySet = std::unordered_set<std::string>;

// Whether some key of the set is no event's occurrence key, replaced through the inherited-key map.
bool anyKeyMissing(const KeySet& keys, const std::vector<CalendarSourceEvent>& events,
                   const OccurrenceKeyMap& inheritedKeys);
// For each event whose inherited key is not known, the stable key of its own
// occurrence key (not the inherited one), when it has one.
std::vector<std::string> stableKeysToLookUp(const std::vector<CalendarSourceEvent>& events,
                                            const KeySet& knownKeys, const OccurrenceKeyMap& inheritedKeys,
                                            const OccurrenceKeyMap& stableKeys);
std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars);

} // namespace tandri::SyncKeyOperations
