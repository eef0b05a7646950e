/*
 * Spares a full eligibility check when the last batch was wholly eligible and the selection and
 * windows are unchanged. It then asks the service about the added events alone, as dropped ones
 * cannot make the rest ineligible.
 */
#include "Tandri/Calendar/EligibleEventsBook.h"

namespace tandri {

const CalendarSourceEvents& EligibleEventsBook::eligible(
    const EventMirrorService& service, const CalendarSourceEvents& events,
    const EventBatchChanges::Step& step, const std::set<std::string>& selectedCalendarIDs,
    const std::optional<EventMirrorService::Windows>& windows, CalendarSourceEvents& copy) {
    // Called on every path, since it also moves batch_ on to this batch for the next step.
    const EventBatchChanges::Changes* changes = step.since(batch_);
    bool allEligible =
        changes && allEligible_ && selectedCalendarIDs == selectedCalendarIDs_ && windows == windows_;
    if (allEligible) {
        CalendarSourceEvents added;
        for (const auto& event : changes->added)
            added.push_back(event);
        allEligible =
            service.eligibleSourceEvents(added, selectedCalendarIDs, windows).size() == added.size();
    }
    selectedCalendarIDs_ = selectedCalendarIDs;
    windows_ = windows;
    if (allEligible)
        return events;
    const CalendarSourceEvents& eligible =
        service.eligibleSourceEvents(events, selectedCalendarIDs, windows, copy);
    // The service hands back the batch itself when it filters nothing out, so comparing addresses
    // tells.
    allEligible_ = &eligible == &events;
    return eligible;
}

} // namespace tandri
