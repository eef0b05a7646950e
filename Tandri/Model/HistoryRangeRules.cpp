/*
 * Turns calendar access requests into the day-aligned intervals of history they cover, and offers
 * the interval arithmetic that goes with them. The approved and pending queries differ just in the
 * predicate they pass to one shared loop, which filters, aligns and drops empty ranges. Their
 * results keep request order and may overlap, so a caller that needs disjoint ranges passes them
 * through mergedDateIntervals.
 */
#include "Tandri/Model/HistoryRangeRules.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Model/ModelListOrders.h"

#include <algorithm>

namespace tandri {

namespace {

bool isOwnOutgoing(const CalendarAccessRequest& request, const std::string& requesterMemberID,
                   const std::optional<std::string>& ownerMemberID) {
    const auto source = request.source();
    if (source != CalendarAccessRequestSource::localOutgoing &&
        source != CalendarAccessRequestSource::acceptedSharedZone)
        return false;
    // Both sides are trimmed first, so " a " matches "a", and two blank IDs match each other
    // because both become absent.
    if (platform::text::trimmedOrNil(std::string_view(request.requesterMemberID)) !=
        platform::text::trimmedOrNil(std::string_view(requesterMemberID)))
        return false;
    // A missing or blank owner argument switches the owner test off, and requests to whichever
    // owner then pass.
    const auto owner = platform::text::trimmedOrNil(ownerMemberID);
    return !owner || platform::text::trimmedOrNil(std::string_view(request.ownerMemberID)) == owner;
}

template <class Keep>
std::vector<platform::DateInterval>
dayAlignedRanges(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                 const platform::Calendar& calendar, Keep keep) {
    std::vector<platform::DateInterval> ranges;
    for (const auto& request : requests) {
        if (!keep(*request))
            continue;
        // A request from 10 March 15:00 to 12 March 09:00 becomes 10 March 00:00 to 12 March
        // 00:00, so the end day itself is not covered. One that starts and ends on the same day
        // yields nothing.
        const platform::Date start = calendar.startOfDay(request->requestedStartDate);
        const platform::Date end = calendar.startOfDay(request->requestedEndDate);
        if (end > start)
            ranges.push_back({start, end});
    }
    return ranges;
}

} // namespace

std::vector<platform::DateInterval>
approvedHistoryRanges(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                      const std::string& requesterMemberID, const std::optional<std::string>& ownerMemberID,
                      bool incoming, const platform::Calendar& calendar) {
    return dayAlignedRanges(requests, calendar, [&](const CalendarAccessRequest& request) {
        if (request.status() != CalendarAccessRequestStatus::approved)
            return false;
        // The member IDs play no part for incoming requests; the source alone decides.
        if (incoming)
            return request.source() == CalendarAccessRequestSource::privateOwnerZone;
        return isOwnOutgoing(request, requesterMemberID, ownerMemberID);
    });
}

std::vector<platform::DateInterval>
pendingHistoryRanges(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                     const std::string& requesterMemberID, const std::optional<std::string>& ownerMemberID,
                     const platform::Calendar& calendar) {
    return dayAlignedRanges(requests, calendar, [&](const CalendarAccessRequest& request) {
        return request.status() == CalendarAccessRequestStatus::pending &&
               isOwnOutgoing(request, requesterMemberID, ownerMemberID);
    });
}

std::vector<platform::DateInterval> mergedDateIntervals(std::vector<platform::DateInterval> intervals) {
    // The loop below compares an interval with the last merged one alone, which is enough only
    // when the starts ascend.
    sortInIntervalOrder(intervals);
    std::vector<platform::DateInterval> merged;
    for (const auto& interval : intervals) {
        // The larger end is kept because an interval may lie inside the previous one: 1–10, 2–5
        // and 10–12 become 1–12.
        if (!merged.empty() && interval.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, interval.end);
        else
            merged.push_back(interval);
    }
    return merged;
}

// Both dates are moved to the start of their day first, so 23:00 to 01:00 the next morning counts
// as 1 day, not 0.
int wholeDaysBetween(platform::Date first, platform::Date second, const platform::Calendar& calendar) {
    return std::max(0, calendar.daysBetween(calendar.startOfDay(first), calendar.startOfDay(second)));
}

} // namespace tandri
