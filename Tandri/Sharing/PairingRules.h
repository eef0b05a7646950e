#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"
#include "Tandri/Sharing/MemberIdentityRules.h"
#include "Tandri/Sharing/PairingStatus.h"
#include "Tandri/Sharing/TwoPersonPairingEvaluation.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Who the partner is, from member IDs alone. Every rule trims IDs at both ends
// first and treats a blank optional as absent; only a trimmed ID beginning with
// "_" is a person where a rule says so.
namespace tandri::PairingRules {

using tandri::firstNonEmptyTrimmedName;
using tandri::firstNonEmptyTrimmedNameOrFallback;
using tandri::isThirdPartyMemberID;

// Trimmed, blanks dropped, without repeats, in ascending byte order.
std::vector<std::string> sortedUniqueMemberIDs(const std::vector<std::string>& memberIDs);

// The recorded partner is the one before this sync; the outgoing IDs are the
// people in the user's share, the incoming ones the owners of accepted shares.
TwoPersonPairingEvaluation evaluateTwoPersonPairing(const std::optional<std::string>& recordedPartnerID,
                                                    const std::vector<std::string>& outgoingParticipantIDs,
                                                    const std::vector<std::string>& incomingShareOwnerIDs);

// Whether accepting a share of this owner would take the place of the pairing on record.
bool wouldReplaceCurrentPairing(const std::string& incomingOwnerID,
                                const std::optional<std::string>& recordedPartnerID,
                                const std::vector<std::string>& recordedOutgoingParticipantIDs);

// A pairing was on record, and this one sync found neither partner nor participant.
// Any non-blank ID counts here, a person or not.
bool pairingVanishedFromCloud(const std::optional<std::string>& recordedPartnerID,
                              const std::vector<std::string>& recordedOutgoingParticipantIDs,
                              const std::optional<std::string>& resolvedPartnerID,
                              const std::vector<std::string>& fetchedOutgoingParticipantIDs);

// The IDs that stand for the partner in local records: always "partner", and the trimmed ID.
std::set<std::string> partnerMemberIDAliases(const std::optional<std::string>& partnerID);

// The records, in order, none of whose member IDs is a third person's.
std::vector<std::shared_ptr<CalendarAccessRequest>>
calendarAccessRequestsWithinPair(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                                 const std::string& currentMemberID,
                                 const std::optional<std::string>& partnerID);
std::vector<std::shared_ptr<EventComment>>
eventCommentsWithinPair(const std::vector<std::shared_ptr<EventComment>>& comments,
                        const std::string& currentMemberID, const std::optional<std::string>& partnerID);
std::vector<std::shared_ptr<EventInvitation>>
eventInvitationsWithinPair(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                           const std::string& currentMemberID, const std::optional<std::string>& partnerID);

// The first-run gate: nothing about a pairing was ever recorded and no sync finished.
bool isUnpairedAndNeverSynced(bool hasStartedPairing, const std::optional<std::string>& partnerID,
                              const std::vector<std::string>& outgoingParticipantIDs,
                              const std::optional<platform::Date>& lastSyncAt);

// Any non-blank ID counts as a participant here, a person or not.
PairingStatus derivePairingStatus(bool hasStartedPairing,
                                  const std::vector<std::string>& outgoingParticipantIDs,
                                  const std::optional<std::string>& partnerID);

// The user accepted the partner's share, has sent nothing back to this partner,
// and was not yet asked for this partner.
bool shouldShowShareBackPrompt(PairingStatus status, const std::optional<std::string>& partnerID,
                               const std::optional<std::string>& sentInviteBackToOwnerID,
                               const std::optional<std::string>& shareBackPromptShownForOwnerID);

// Both present, non-blank and equal after trimming.
bool trimmedIDsMatch(const std::optional<std::string>& id, const std::optional<std::string>& otherID);

// The trimmed ID is non-blank and one of the list's trimmed members.
bool listContainsTrimmedID(const std::string& id, const std::vector<std::string>& ids);

} // namespace tandri::PairingRules
