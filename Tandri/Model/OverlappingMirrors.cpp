/*
 * Picks the mirrors of one owner that collide in time with a candidate, then sorts the copied
 * pointers.
 */
#include "Tandri/Model/OverlappingMirrors.h"

#include "Tandri/Model/ModelListOrders.h"

#include <algorithm>

namespace tandri {

std::vector<std::shared_ptr<EventMirror>>
overlappingMirrors(const EventMirror& candidate, const std::string& ownerMemberID,
                   const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
    std::vector<std::shared_ptr<EventMirror>> result;
    std::copy_if(mirrors.begin(), mirrors.end(), std::back_inserter(result), [&](const auto& mirror) {
        // With a candidate from 10 to 11, a mirror from 11 to 12 fails because 11 < 11 is false,
        // while one from 10:30 to 12 passes both comparisons.
        return !mirror->deletedAt && mirror->id != candidate.id && mirror->ownerMemberID == ownerMemberID &&
               candidate.startDate < mirror->endDate && mirror->startDate < candidate.endDate;
    });
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return isEarlierInListOrder(a->startDate, b->startDate);
    });
    return result;
}

} // namespace tandri
