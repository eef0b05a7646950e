/*
 * Works out the partner and the pairing's status by comparing lists of member IDs, with no
 * requests and no stored state. The central rule, evaluateTwoPersonPairing, normalises both lists,
 * looks for people present in each, and answers with a partner and the other shares to leave, with
 * a conflict, or with neither. The remaining rules compare a recorded pairing with a new one,
 * choose the status and the share-back prompt, and drop records that involve a third person. Blank
 * IDs are removed or treated as absent before they can match anything.
 */
#include "Tandri/Sharing/PairingRules.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Model/TrimmedNonEmptyStrings.h"

#include <algorithm>

namespace tandri::PairingRules {

using platform::text::trimmed;
using platform::text::trimmedOrNil;
using Conflict = TwoPersonPairingConflict;

namespace {

bool holdsNonBlankID(const std::vector<std::string>& ids) {
    return std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return !trimmed(id).empty(); });
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The IDs, already trimmed, that are people.
std::vector<std::string> userIDsOnly(std::vector<std::string> ids) {
    std::erase_if(ids, [](const std::string& id) { return !id.starts_with('_'); });
    return ids;
}

// The list is taken by value, so the caller's own stays whole.
std::vector<std::string> without(std::vector<std::string> ids, const std::string& id) {
    std::erase(ids, id);
    return ids;
}

TwoPersonPairingEvaluation partner(const std::string& ownerID, std::vector<std::string> ownerIDsToLeave) {
    return {ownerID, std::move(ownerIDsToLeave), std::nullopt};
}

TwoPersonPairingEvaluation conflict(Conflict conflict) {
    return {std::nullopt, {}, std::move(conflict)};
}

// The fields are pointers to the members that hold IDs, so one template serves records with one
// such member or several. The result shares the record objects with the input.
template <class Record, class... Fields>
std::vector<std::shared_ptr<Record>>
keptWithinPair(const std::vector<std::shared_ptr<Record>>& records, const std::string& currentMemberID,
               const std::optional<std::string>& partnerID, Fields... fields) {
    const PairMemberIDs pair(currentMemberID, partnerID);
    std::vector<std::shared_ptr<Record>> kept;
    // The fold over || drops a record as soon as one of its fields names a third person; the rest
    // need not be looked at.
    for (const auto& record : records)
        if (!(pair.isThirdParty((*record).*fields) || ...))
            kept.push_back(record);
    return kept;
}

} // namespace

std::vector<std::string> sortedUniqueMemberIDs(const std::vector<std::string>& memberIDs) {
    std::vector<std::string> ids = trimmedNonEmptyStrings(memberIDs);
    std::sort(ids.begin(), ids.end());
    // std::unique removes only neighbouring repeats, so the sort must come first: {"_b", "_a", "
    // _b", ""} becomes {"_a", "_b"}.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

TwoPersonPairingEvaluation evaluateTwoPersonPairing(const std::optional<std::string>& recordedPartnerID,
                                                    const std::vector<std::string>& outgoingParticipantIDs,
                                                    const std::vector<std::string>& incomingShareOwnerIDs) {
    const auto recordedPartner = trimmedOrNil(recordedPartnerID);
    // Only the outgoing side is limited to IDs beginning with "_". Incoming owners keep any
    // non-blank ID, but one without "_" can never become mutual.
    const std::vector<std::string> outgoing = userIDsOnly(sortedUniqueMemberIDs(outgoingParticipantIDs));
    const std::vector<std::string> incoming = sortedUniqueMemberIDs(incomingShareOwnerIDs);
    std::vector<std::string> mutual;
    std::copy_if(incoming.begin(), incoming.end(), std::back_inserter(mutual),
                 [&](const std::string& id) { return contains(outgoing, id); });

    // One person in both lists is the partner only if nobody else is in the user's share. Outgoing
    // {"_a"} with incoming {"_a", "_b"} gives partner "_a" and "_b" to leave; outgoing {"_a",
    // "_c"} with incoming {"_a"} is a mismatch. The recorded partner plays no part here.
    if (mutual.size() == 1) {
        if (outgoing.size() == 1)
            return partner(mutual.front(), without(incoming, mutual.front()));
        return conflict({Conflict::OutgoingIncomingMismatch{outgoing, incoming}});
    }
    if (mutual.size() > 1)
        return conflict({Conflict::MultipleIncomingShares{mutual}});
    // One outgoing participant without an incoming share is no conflict, yet names no partner
    // either: the evaluation stays empty until a share from the other side is accepted.
    if (incoming.empty()) {
        if (outgoing.size() > 1)
            return conflict({Conflict::MultipleOutgoingParticipants{outgoing}});
        return {};
    }
    // Both lists have entries but share none, so the user's share and the accepted ones point to
    // different people.
    if (!outgoing.empty())
        return conflict({Conflict::OutgoingIncomingMismatch{outgoing, incoming}});
    // From here on only incoming owners are left, and the record can settle a choice among
    // several: recorded "_b" with incoming {"_a", "_b"} gives partner "_b" and "_a" to leave.
    if (recordedPartner && contains(incoming, *recordedPartner))
        return partner(*recordedPartner, without(incoming, *recordedPartner));
    // A lone owner becomes the partner even when another one was on record.
    if (incoming.size() == 1)
        return partner(incoming.front(), {});
    return conflict({Conflict::MultipleIncomingShares{incoming}});
}

bool wouldReplaceCurrentPairing(const std::string& incomingOwnerID,
                                const std::optional<std::string>& recordedPartnerID,
                                const std::vector<std::string>& recordedOutgoingParticipantIDs) {
    const std::string owner = trimmed(incomingOwnerID);
    if (owner.empty())
        return false;
    // A recorded partner decides alone; the participants are consulted only when there is none.
    if (const auto recordedPartner = trimmedOrNil(recordedPartnerID))
        return owner != *recordedPartner;
    const std::vector<std::string> participants =
        userIDsOnly(trimmedNonEmptyStrings(recordedOutgoingParticipantIDs));
    // Without participants there is nothing to replace. With {"_a"} on record, owner "_b" would
    // replace the pairing and "_a" would not.
    return !participants.empty() && !contains(participants, owner);
}

bool pairingVanishedFromCloud(const std::optional<std::string>& recordedPartnerID,
                              const std::vector<std::string>& recordedOutgoingParticipantIDs,
                              const std::optional<std::string>& resolvedPartnerID,
                              const std::vector<std::string>& fetchedOutgoingParticipantIDs) {
    // Either trace is enough for a recorded pairing, but both must be missing from the sync for it
    // to have vanished. Recorded partner "_a", no resolved partner and fetched {""} gives true;
    // fetched {"_a"} gives false.
    const bool pairingWasRecorded =
        trimmedOrNil(recordedPartnerID).has_value() || holdsNonBlankID(recordedOutgoingParticipantIDs);
    return pairingWasRecorded && !trimmedOrNil(resolvedPartnerID) &&
           !holdsNonBlankID(fetchedOutgoingParticipantIDs);
}

std::set<std::string> partnerMemberIDAliases(const std::optional<std::string>& partnerID) {
    std::set<std::string> aliases{"partner"};
    if (auto partner = trimmedOrNil(partnerID))
        aliases.insert(std::move(*partner));
    return aliases;
}

std::vector<std::shared_ptr<CalendarAccessRequest>>
calendarAccessRequestsWithinPair(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                                 const std::string& currentMemberID,
                                 const std::optional<std::string>& partnerID) {
    // Both sides are checked, so a request is dropped if either its requester or its owner is a
    // third person.
    return keptWithinPair(requests, currentMemberID, partnerID, &CalendarAccessRequest::requesterMemberID,
                          &CalendarAccessRequest::ownerMemberID);
}

std::vector<std::shared_ptr<EventComment>>
eventCommentsWithinPair(const std::vector<std::shared_ptr<EventComment>>& comments,
                        const std::string& currentMemberID, const std::optional<std::string>& partnerID) {
    return keptWithinPair(comments, currentMemberID, partnerID, &EventComment::authorMemberID);
}

std::vector<std::shared_ptr<EventInvitation>>
eventInvitationsWithinPair(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                           const std::string& currentMemberID, const std::optional<std::string>& partnerID) {
    return keptWithinPair(invitations, currentMemberID, partnerID, &EventInvitation::creatorMemberID,
                          &EventInvitation::inviteeMemberID);
}

bool isUnpairedAndNeverSynced(bool hasStartedPairing, const std::optional<std::string>& partnerID,
                              const std::vector<std::string>& outgoingParticipantIDs,
                              const std::optional<platform::Date>& lastSyncAt) {
    return !hasStartedPairing && !trimmedOrNil(partnerID) && !holdsNonBlankID(outgoingParticipantIDs) &&
           !lastSyncAt;
}

PairingStatus derivePairingStatus(bool hasStartedPairing,
                                  const std::vector<std::string>& outgoingParticipantIDs,
                                  const std::optional<std::string>& partnerID) {
    const bool hasPartner = trimmedOrNil(partnerID).has_value();
    const bool hasParticipant = holdsNonBlankID(outgoingParticipantIDs);
    // The partner's ID stands for their share to the user, a participant for the user's share to
    // them; paired needs both. hasStartedPairing matters only when neither is there.
    if (hasPartner)
        return hasParticipant ? PairingStatus::paired : PairingStatus::waitingForYouToShare;
    if (hasParticipant)
        return PairingStatus::waitingForPartnerToShare;
    return hasStartedPairing ? PairingStatus::waitingForPartner : PairingStatus::notPaired;
}

bool shouldShowShareBackPrompt(PairingStatus status, const std::optional<std::string>& partnerID,
                               const std::optional<std::string>& sentInviteBackToOwnerID,
                               const std::optional<std::string>& shareBackPromptShownForOwnerID) {
    const auto partner = trimmedOrNil(partnerID);
    if (!partner || status != PairingStatus::waitingForYouToShare)
        return false;
    if (trimmedIDsMatch(partner, sentInviteBackToOwnerID))
        return false;
    // The prompt is remembered per partner: one shown for "_a" does not hold it back for "_b". A
    // blank record counts as not shown.
    return trimmedOrNil(shareBackPromptShownForOwnerID) != partner;
}

bool trimmedIDsMatch(const std::optional<std::string>& id, const std::optional<std::string>& otherID) {
    const auto trimmedID = trimmedOrNil(id);
    // The first test is needed because two empty optionals compare equal, and two absent IDs must
    // not match.
    return trimmedID && trimmedID == trimmedOrNil(otherID);
}

bool listContainsTrimmedID(const std::string& id, const std::vector<std::string>& ids) {
    const std::string trimmedID = trimmed(id);
    // The list's entries are trimmed too, so "_a" is found in {" _a "}.
    return !trimmedID.empty() && contains(trimmedNonEmptyStrings(ids), trimmedID);
}

} // namespace tandri::PairingRules
