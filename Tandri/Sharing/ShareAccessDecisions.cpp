/*
 * Decides what becomes of each person asking to join, and tells whether a joined zone belongs to
 * someone new. Both decisions depend on their arguments alone and change nothing outside.
 */
#include "Tandri/Sharing/ShareAccessDecisions.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Model/TrimmedNonEmptyStrings.h"

#include <algorithm>

namespace tandri {

namespace {

bool beginsWithUnderscore(const std::string& text) {
    return text.starts_with("_");
}

} // namespace

std::vector<DecidedShareAccessRequest>
decideShareAccessRequests(const std::vector<ShareAccessRequester>& requesters,
                          const std::vector<std::string>& outgoingParticipantIDs,
                          const std::optional<std::string>& recordedPartnerID) {
    std::vector<DecidedShareAccessRequest> decided;
    decided.reserve(requesters.size());
    // One non-blank participant is enough to ignore everyone, the recorded partner included; blank
    // entries do not count.
    if (!trimmedNonEmptyStrings(outgoingParticipantIDs).empty()) {
        for (const auto& requester : requesters)
            decided.push_back({requester, ShareAccessRequestDecision::ignore});
        return decided;
    }
    auto expectedPartner = platform::text::trimmedOrNil(recordedPartnerID);
    // A recorded value without the underscore is dropped, and then every requester is offered.
    if (expectedPartner && !beginsWithUnderscore(*expectedPartner))
        expectedPartner.reset();
    bool approvedOne = false;
    for (const auto& requester : requesters) {
        const auto userRecordID = platform::text::trimmedOrNil(requester.userRecordID);
        // The first test matters: a requester without a record name would otherwise equal an
        // absent partner, none to none, and be approved.
        if (!expectedPartner || userRecordID != expectedPartner) {
            decided.push_back({requester, ShareAccessRequestDecision::offer});
            continue;
        }
        // With the partner "_a", requesters "_b", "_a", "_a" come out as offer,
        // approveAutomatically, ignore.
        decided.push_back({requester, approvedOne ? ShareAccessRequestDecision::ignore
                                                  : ShareAccessRequestDecision::approveAutomatically});
        approvedOne = true;
    }
    return decided;
}

bool containsNewZoneOwner(const std::vector<std::string>& ownerIDs,
                          const std::vector<std::string>& knownOwnerIDs) {
    const auto known = trimmedNonEmptyStrings(knownOwnerIDs);
    const auto owners = trimmedNonEmptyStrings(ownerIDs);
    return std::any_of(owners.begin(), owners.end(), [&](const std::string& owner) {
        return beginsWithUnderscore(owner) && std::find(known.begin(), known.end(), owner) == known.end();
    });
}

} // namespace tandri
