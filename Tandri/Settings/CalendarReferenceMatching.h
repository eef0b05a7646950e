#pragma once

#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Settings/CalendarReference.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tandri {

// A reference names a calendar of this device only when exactly one calendar
// carries it (trimmed source title and title, neither blank).
std::map<CalendarReference, CalendarDescriptor>
uniqueCalendarsByReference(const std::vector<CalendarDescriptor>& calendars);

// `previous` with this device's selection deciding for every calendar it can
// identify; references only another device resolves are carried along.
std::set<CalendarReference>
relayedCalendarReferencesForSelection(const std::set<CalendarReference>& previous,
                                      const std::set<std::string>& selectedIDs,
                                      const std::vector<CalendarDescriptor>& calendars);

// The IDs of the calendars the references name on this device.
std::set<std::string> calendarIDsForReferences(const std::set<CalendarReference>& references,
                                               const std::vector<CalendarDescriptor>& calendars);

// The references no calendar of this device uniquely carries, ascending.
std::vector<CalendarReference>
findUnmatchedCalendarReferences(const std::set<CalendarReference>& references,
                                const std::vector<CalendarDescriptor>& calendars);

} // namespace tandri
