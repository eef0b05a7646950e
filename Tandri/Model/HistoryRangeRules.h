#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The ranges of history the settings screen shows, day-aligned: from the start of
// the day of requestedStartDate to the start of the day of requestedEndDate, and
// nothing when that end is not after that start. In request order.

// Approved requests. Incoming: those asked of the user (privateOwnerZone), whoever
// they name. Outgoing: the requester's own (localOutgoing or acceptedSharedZone)
// whose trimmed-or-absent requester equals the argument's, and, when the trimmed
// owner argument is present, whose trimmed owner equals it.
std::vector<platform::DateInterval>
approvedHistoryRanges(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                      const std::string& requesterMemberID, const std::optional<std::string>& ownerMemberID,
                      bool incoming, const platform::Calendar& calendar);

// Outgoing requests as above that are still pending.
std::vector<platform::DateInterval>
pendingHistoryRanges(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                     const std::string& requesterMemberID, const std::optional<std::string>& ownerMemberID,
                     const platform::Calendar& calendar);

// Sorted by start then end, with overlapping and touching intervals joined.
std::vector<platform::DateInterval> mergedDateIntervals(std::vector<platform::DateInterval> intervals);

// Calendar days from the first date's day to the second's; 0 when that is below 1.
int wholeDaysBetween(platform::Date first, platform::Date second, const platform::Calendar& calendar);

} // namespace tandri
