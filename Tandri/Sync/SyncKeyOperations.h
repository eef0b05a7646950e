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

// Each event's occurrence key, replaced through the inherited-key map.
std::vector<std::string> occurrenceKeysInheriting(const CalendarSourceEvents& events,
                                                  const OccurrenceKeyMap& inheritedKeys);
// For each event whose inherited key is not known, the stable key of its own
// occurrence key (not the inherited one), when it has one.
std::vector<std::string> stableKeysToLookUp(const CalendarSourceEvents& events, const KeySet& knownKeys,
                                            const OccurrenceKeyMap& inheritedKeys,
                                            const OccurrenceKeyMap& stableKeys);
KeySet keysExcept(const KeySet& excluded, const KeySet& keys);
std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars);

} // namespace tandri::SyncKeyOperations
