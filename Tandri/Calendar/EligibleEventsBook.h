#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventBatchChanges.h"
#include "Tandri/Calendar/EventMirrorService.h"

#include <optional>
#include <set>
#include <string>

namespace tandri {

// Whether every event of the last batch was eligible under the selection and
// windows it was asked with, kept so that a batch that differs from it in a
// few events (told by address) asks only about those while the selection and
// windows are the same.
class EligibleEventsBook {
public:
    // What EventMirrorService::eligibleSourceEvents answers, the batch itself when every event is eligible.
    const CalendarSourceEvents& eligible(const EventMirrorService& service,
                                         const CalendarSourceEvents& events,
                                         const std::set<std::string>& selectedCalendarIDs,
                                         const std::optional<EventMirrorService::Windows>& windows,
                                         CalendarSourceEvents& copy);

private:
    EventBatchChanges batch_;
    bool allEligible_ = false;
    std::set<std::string> selectedCalendarIDs_;
    std::optional<EventMirrorService::Windows> windows_;
};

} // namespace tandri
