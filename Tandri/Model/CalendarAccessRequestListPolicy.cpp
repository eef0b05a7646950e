/*
 * Builds the lists of calendar access requests from a mixed set that may hold several copies of
 * one request. Copies are matched by logicalKey(), and replacesPick() decides which one stands for
 * its group. outgoingRequests() filters and then picks, pendingIncomingRequests() looks at the
 * status only after picking, and unansweredOutgoingRequests() picks none but weighs each copy
 * against the answers. The results share the input's pointers, so a change to a listed request
 * shows in the input too.
 */
#include "Tandri/Model/CalendarAccessRequestListPolicy.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Model/ModelListOrders.h"

#include <algorithm>
#include <unordered_map>

namespace tandri::CalendarAccessRequestListPolicy {

namespace {

// A status text that cannot be read counts as unanswered, because status() gives pending for it.
bool isAnswered(const CalendarAccessRequest& request) {
    const auto status = request.status();
    return status == CalendarAccessRequestStatus::approved || status == CalendarAccessRequestStatus::declined;
}

bool isOutgoingSource(const CalendarAccessRequest& request) {
    const auto source = request.source();
    return source == CalendarAccessRequestSource::localOutgoing ||
           source == CalendarAccessRequestSource::acceptedSharedZone;
}

// Groups by logical key, each group in input order, groups in order of first appearance.
std::vector<Requests> groupedByLogicalKey(const Requests& requests) {
    std::vector<Requests> groups;
    std::unordered_map<LogicalRequestKey, std::size_t> groupIndex;
    for (const auto& request : requests) {
        // The group's index is taken before the group is added, so it is the place the new group
        // will get. Keys A, B, A give the groups A A and B.
        const auto [found, inserted] = groupIndex.try_emplace(logicalKey(*request), groups.size());
        if (inserted)
            groups.emplace_back();
        groups[found->second].push_back(request);
    }
    return groups;
}

// Strict at every step: a copy equal in all three respects does not replace the pick, so the
// earlier one stays.
bool replacesPick(const CalendarAccessRequest& member, const CalendarAccessRequest& pick) {
    if (member.updatedAt > pick.updatedAt)
        return true;
    if (member.updatedAt != pick.updatedAt)
        return false;
    if (isAnswered(member) != isAnswered(pick))
        return isAnswered(member);
    return platform::text::compareCanonical(member.id, pick.id) > 0;
}

Requests outgoingOf(const Requests& requests, const std::string& memberID) {
    Requests outgoing;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(outgoing), [&](const auto& request) {
        // Compares the ID as stored, while logicalKey() trims it; an ID with a stray space is left
        // out here.
        return request->requesterMemberID == memberID && isOutgoingSource(*request);
    });
    return outgoing;
}

} // namespace

// The dates must be equal exactly; only the IDs are forgiving about surrounding space.
LogicalRequestKey logicalKey(const CalendarAccessRequest& request) {
    return LogicalRequestKey{platform::text::trimmed(request.requesterMemberID),
                             platform::text::trimmed(request.ownerMemberID), request.requestedStartDate,
                             request.requestedEndDate};
}

Requests oneRequestPerLogicalKey(const Requests& requests) {
    Requests winners;
    for (const auto& group : groupedByLogicalKey(requests)) {
        // A group is created together with its first request, so front() exists.
        auto pick = group.front();
        for (const auto& member : group)
            if (replacesPick(*member, *pick))
                pick = member;
        winners.push_back(pick);
    }
    return winners;
}

Requests outgoingRequests(const Requests& requests, const std::string& memberID) {
    Requests result = oneRequestPerLogicalKey(outgoingOf(requests, memberID));
    sortInRequestOrder(result, &CalendarAccessRequest::createdAt);
    return result;
}

Requests unansweredOutgoingRequests(const Requests& requests, const std::string& memberID) {
    const Requests candidates = outgoingOf(requests, memberID);
    std::unordered_map<LogicalRequestKey, Requests> answeredByKey;
    // Answers count from both outgoing sources, so one from the shared zone can overtake a local
    // copy.
    for (const auto& request : candidates)
        if (isAnswered(*request))
            answeredByKey[logicalKey(*request)].push_back(request);
    Requests result;
    for (const auto& candidate : candidates) {
        if (isAnswered(*candidate) || candidate->source() != CalendarAccessRequestSource::localOutgoing)
            continue;
        const auto answers = answeredByKey.find(logicalKey(*candidate));
        const bool overtaken =
            answers != answeredByKey.end() &&
            std::any_of(answers->second.begin(), answers->second.end(),
                        [&](const auto& answer) { return answer->updatedAt >= candidate->updatedAt; });
        if (!overtaken)
            result.push_back(candidate);
    }
    sortInRequestOrder(result, &CalendarAccessRequest::updatedAt);
    return result;
}

Requests pendingIncomingRequests(const Requests& requests) {
    Requests incoming;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(incoming), [](const auto& request) {
        return request->source() == CalendarAccessRequestSource::privateOwnerZone;
    });
    Requests result;
    for (const auto& request : oneRequestPerLogicalKey(incoming))
        if (request->status() == CalendarAccessRequestStatus::pending)
            result.push_back(request);
    sortInRequestOrder(result, &CalendarAccessRequest::createdAt);
    return result;
}

} // namespace tandri::CalendarAccessRequestListPolicy
