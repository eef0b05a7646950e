/*
 * Answers the tab's questions about history before pairing: how far back access reaches, how to
 * word it, what range to suggest and whether a new one may be requested. It works on a snapshot of
 * the requests and settings. Ranges are handled as whole days with an exclusive end, turned back
 * into a last day for display.
 */
#include "Tandri/Views/Settings/HistoryScope.h"

#include "Tandri/Model/CalendarAccessRequestListPolicy.h"
#include "Tandri/Model/HistoryRangeRules.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsStore.h"

#include <algorithm>

namespace tandri {

using platform::Date;
using platform::DateInterval;

// Reads the settings once, so a later change to them needs a new scope. The fallback owner ID
// stands in until a partner's is known.
HistoryScope HistoryScope::of(std::vector<std::shared_ptr<CalendarAccessRequest>> requests,
                              const SettingsStore& settings,
                              std::shared_ptr<const platform::Calendar> calendar) {
    return {std::move(requests),
            settings.currentMemberID().get(),
            settings.partnerShareOwnerID().get().value_or("partner"),
            settings.pairingDate().get(),
            settings.appLanguage().get(),
            std::move(calendar)};
}

// Walks back from the pairing day through ranges that connect to it, repeating until a pass
// changes nothing, since the ranges may come in any order. With pairing on day 30 and ranges 10-20
// and 20-30, the first pass reaches 20 and the second 10. It ends because the day only moves to
// strictly earlier starts.
Date HistoryScope::earliestAuthorizedDay(Date pairingDay, const std::vector<DateInterval>& intervals) {
    Date earliest = pairingDay;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& interval : intervals) {
            // Touching is enough to connect, but a gap is not: a range 10-19 would leave the
            // earliest day at 20.
            if (interval.start < earliest && interval.end >= earliest) {
                earliest = interval.start;
                changed = true;
            }
        }
    }
    return earliest;
}

// Empty when no approved range reaches back from the pairing day, including when an approved one
// lies apart from it.
std::optional<Date> HistoryScope::earliestOutgoingDay(Date pairingDay) const {
    const Date earliest = earliestAuthorizedDay(
        pairingDay, approvedHistoryRanges(requests, memberID, partnerID, false, *calendar));
    if (earliest < pairingDay)
        return earliest;
    return std::nullopt;
}

std::string HistoryScope::sharingScopeText(bool incoming, const std::optional<std::string>& ownerID) const {
    const bool chinese = language == AppLanguage::chinese;
    const std::string afterPairing = chinese ? "配对日之后" : "After pairing date";
    if (!pairingDate)
        return afterPairing;
    // Cut to the start of the day, so the hour of pairing does not count as a difference from the
    // ranges.
    const Date pairingDay = calendar->startOfDay(*pairingDate);
    const Date earliest = earliestAuthorizedDay(
        pairingDay, approvedHistoryRanges(requests, memberID, ownerID, incoming, *calendar));
    if (!(earliest < pairingDay))
        return afterPairing;
    const std::string day = KovaltStrings{language}.formattedDay(earliest, calendar->timeZone());
    return chinese ? day + "之后" : "After " + day;
}

std::string HistoryScope::historyAuthorizationText() const {
    const std::string required = language == AppLanguage::chinese ? "需要申请" : "Request required";
    if (!pairingDate)
        return required;
    if (const auto earliest = earliestOutgoingDay(calendar->startOfDay(*pairingDate)))
        return KovaltStrings{language}.authorizedFrom(*earliest, calendar->timeZone());
    return required;
}

std::optional<std::string> HistoryScope::latestHistoryRequestSummary() const {
    const auto own = CalendarAccessRequestListPolicy::outgoingRequests(requests, memberID);
    if (own.empty())
        return std::nullopt;
    // Takes the last element as the latest, so it depends on the order in which the policy returns
    // the requests.
    const auto& latest = *own.back();
    const bool chinese = language == AppLanguage::chinese;
    // Any status other than approved or declined is shown as pending.
    std::string status = chinese ? "待处理" : "Pending";
    if (latest.statusRawValue == "approved")
        status = chinese ? "已同意" : "Approved";
    else if (latest.statusRawValue == "declined")
        status = chinese ? "已拒绝" : "Declined";
    return KovaltStrings{language}.requestedSummary(historyRequestRangeText(latest), status);
}

std::string HistoryScope::historyRequestRangeText(const CalendarAccessRequest& request) const {
    const KovaltStrings strings{language};
    // Undoes the exclusive end: a stored 4 May is shown as 3 May.
    const Date lastDay = calendar->addingDays(-1, calendar->startOfDay(request.requestedEndDate));
    return strings.abbreviatedDate(request.requestedStartDate, calendar->timeZone()) + " - " +
           strings.abbreviatedDate(lastDay, calendar->timeZone());
}

// Suggests the 30 days before the earliest day already open: with pairing on 31 March and nothing
// approved, 1 to 30 March. Without a pairing date, today takes its place.
PairingHistoryRequestRange HistoryScope::suggestedHistoryRange(Date now) const {
    const Date pairingDay = calendar->startOfDay(pairingDate.value_or(calendar->startOfDay(now)));
    const Date earliest = earliestOutgoingDay(pairingDay).value_or(pairingDay);
    return {calendar->addingDays(-30, earliest), calendar->addingDays(-1, calendar->startOfDay(earliest))};
}

Date HistoryScope::startOfNextDay(Date date) const {
    return calendar->addingDays(1, calendar->startOfDay(date));
}

// Static, so the request sheet can show the same words without having a scope.
std::string HistoryScope::endBeforeStartMessage(AppLanguage language) {
    return language == AppLanguage::chinese ? "结束日期必须晚于开始日期。"
                                            : "End date must be after start date.";
}

std::optional<std::string> HistoryScope::refusalFor(Date start, Date end) const {
    const bool chinese = language == AppLanguage::chinese;
    const Date first = calendar->startOfDay(start);
    const Date afterLast = startOfNextDay(end);
    if (!(first < afterLast))
        return endBeforeStartMessage(language);
    // Strict comparisons, so ranges that merely touch do not overlap: days 1-4 and 4-6 can stand
    // side by side.
    const auto overlaps = [&](const DateInterval& interval) {
        return interval.start < afterLast && interval.end > first;
    };
    // Merged first, so a request covered by several approved ranges together is recognised: 2-7
    // lies in neither 1-5 nor 4-8, but within 1-8.
    const auto approved =
        mergedDateIntervals(approvedHistoryRanges(requests, memberID, partnerID, false, *calendar));
    // Full cover is tested before overlap, because a covered range overlaps too and would
    // otherwise be told to adjust its dates.
    if (std::ranges::any_of(approved, [&](const DateInterval& interval) {
            return !(first < interval.start) && !(interval.end < afterLast);
        }))
        return chinese ? "该范围已授权，无需重复申请。" : "This range is already authorized.";
    if (std::ranges::any_of(approved, overlaps))
        return chinese ? "申请范围与已授权历史重叠，请调整日期。"
                       : "This range overlaps authorized history. Please adjust the dates.";
    // Needs no merging, since overlapping one pending range is already enough to refuse.
    if (std::ranges::any_of(pendingHistoryRanges(requests, memberID, partnerID, *calendar), overlaps))
        return chinese ? "申请范围与已有申请重叠，请调整日期。"
                       : "This range overlaps an existing request. Please adjust the dates.";
    return std::nullopt;
}

} // namespace tandri
