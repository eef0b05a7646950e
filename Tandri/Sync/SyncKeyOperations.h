#pragma once

#include "Tandri/Calendar/CalendarDescriptor.h"

#include <set>
#include <string>
#include <vector>

// The small key operations the steps of a run share. Each keeps the order of
// its input and none fails.
namespace tandri::SyncKeyOperations {

std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars);

} // namespace tandri::SyncKeyOperations
