/*
 * Holds the orderings for lists of requests, intervals and invitations, built on one date
 * comparison that also copes with NaN. The sorts work in place and are stable, so entries that
 * compare equal keep their input order.
 */
#include "Tandri/Model/ModelListOrders.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>
#include <cmath>

namespace tandri {

// NaN sorts before every other date and equals itself. With plain < it would seem equal to every
// date, which breaks the consistent order std::stable_sort requires.
bool isEarlierInListOrder(platform::Date a, platform::Date b) {
    const bool aIsNaN = std::isnan(a.secondsSinceReferenceDate);
    const bool bIsNaN = std::isnan(b.secondsSinceReferenceDate);
    if (aIsNaN || bIsNaN)
        return aIsNaN && !bIsNaN;
    return a < b;
}

// The caller picks the date field through the member pointer; equal dates fall back to the id.
void sortInRequestOrder(std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                        platform::Date CalendarAccessRequest::*date) {
    std::stable_sort(requests.begin(), requests.end(), [date](const auto& a, const auto& b) {
        if (isEarlierInListOrder((*a).*date, (*b).*date))
            return true;
        if (isEarlierInListOrder((*b).*date, (*a).*date))
            return false;
        return platform::text::compareCanonical(a->id, b->id) < 0;
    });
}

void sortInIntervalOrder(std::vector<platform::DateInterval>& intervals) {
    std::stable_sort(intervals.begin(), intervals.end(), [](const auto& a, const auto& b) {
        if (isEarlierInListOrder(a.start, b.start))
            return true;
        if (isEarlierInListOrder(b.start, a.start))
            return false;
        return isEarlierInListOrder(a.end, b.end);
    });
}

void sortInInvitationOrder(std::vector<std::shared_ptr<EventInvitation>>& invitations) {
    std::stable_sort(invitations.begin(), invitations.end(), [](const auto& a, const auto& b) {
        // The swapped arguments put the latest start first, and so a NaN start last.
        return isEarlierInListOrder(b->startDate, a->startDate);
    });
}

} // namespace tandri
