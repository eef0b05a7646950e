/*
 * Turns approved access requests into the time windows in which events are shared, and reduces a
 * list of windows to one enclosing range. The list always starts with the open-ended window from
 * the pairing date, so the result of sharingWindows can be passed straight to
 * spanningDateInterval.
 */
#include "Tandri/Model/SharingWindows.h"

#include <algorithm>
#include <stdexcept>

namespace tandri {

std::vector<platform::DateInterval>
sharingWindows(platform::Date pairingDate,
               const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests) {
    std::vector<platform::DateInterval> windows{{pairingDate, platform::Date::distantFuture()}};
    for (const auto& request : requests) {
        const bool askedOfUser = request->source() == CalendarAccessRequestSource::privateOwnerZone;
        const bool approved = request->statusRawValue == rawValue(CalendarAccessRequestStatus::approved);
        if (askedOfUser && approved && request->requestedEndDate > request->requestedStartDate)
            windows.push_back({request->requestedStartDate, request->requestedEndDate});
    }
    return windows;
}

platform::DateInterval spanningDateInterval(const std::vector<platform::DateInterval>& windows) {
    if (windows.empty())
        throw std::invalid_argument("spanningDateInterval needs at least one window");
    // Starting from a real window avoids an invented initial value. Windows 10 to 20 and 3 to 5
    // give 3 to 20, gaps included.
    platform::DateInterval span = windows.front();
    for (const auto& window : windows) {
        span.start = std::min(span.start, window.start);
        span.end = std::max(span.end, window.end);
    }
    return span;
}

} // namespace tandri
