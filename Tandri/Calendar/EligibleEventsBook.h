#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventBatchChanges.h"
#include "Tandri/Calendar/EventMirrorService.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tandri {

// Whether every event of the last batch was eligible under the selection and
// windows it was asked with, kept so that a batch that differs from it in a
// few events (told by the batch's step) asks only about those while the
// selection and windows are the same.
class EligibleEventsBook {
public:
    // What EventMirrorService::eligibleSourceEvents answers, the batch itself
    // when every event is eligible; the step is the one made for the batch.
    const CalendarSourceEvents&
    eligible(const EventMirrorService& service, const CalendarSourceEvents& events,
             const EventBatchChanges::Step& step, const std::set<std::string>& selectedCalendarIDs,
             const std::optional<EventMirrorService::Windows>& windows, CalendarSourceEvents& copy);

private:
    std::uint64_t batch_ = 0;
    bool allEligible_ = false;
    std::set<std::string> selectedCalendarIDs_;
    std::optional<EventMirrorService::Windows> windows_;
};

} // namespace tandri
