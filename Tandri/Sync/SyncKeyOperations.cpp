/*
 * Collects calendar ids into a sorted set, so duplicates merge and no calendars give an empty set.
 */
#include "Tandri/Sync/SyncKeyOperations.h"

namespace tandri::SyncKeyOperations {

std::set<std::string> calendarIDs(const std::vector<CalendarDescriptor>& calendars) {
    std::set<std::string> ids;
    for (const auto& calendar : calendars)
        ids.insert(calendar.id);
    return ids;
}

} // namespace tandri::SyncKeyOperations
