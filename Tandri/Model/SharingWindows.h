#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"

#include <memory>
#include <vector>

namespace tandri {

// The intervals in which the user's own events are shared: from the pairing date
// (not its day start) to the distant future, then, in request order, each approved
// request asked of the user (source neither localOutgoing nor acceptedSharedZone)
// whose end is after its start. Nothing is merged or sorted. Never empty.
std::vector<platform::DateInterval>
sharingWindows(platform::Date pairingDate,
               const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests);

// From the earliest start to the latest end: the range the sync reads. Throws
// std::invalid_argument for an empty list, which sharingWindows never gives.
platform::DateInterval spanningDateInterval(const std::vector<platform::DateInterval>& windows);

} // namespace tandri
