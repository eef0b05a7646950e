/*
 * Works out who has joined the user's own share and removes people from it. Each CloudKit
 * participant is reduced to one identifier text, and the filter for accepted people runs on those
 * reduced entries rather than on the record. Both operations on the outgoing share first ensure
 * the zone, then fetch the share of its root, and treat a missing share as nothing to do. Removal
 * edits the fetched record locally and sends it to the server in a single save.
 */
#include "Tandri/Sharing/ShareParticipants.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/PersonNameFormatting.h"
#include "Tandri/Sharing/ShareLifecycle.h"

#include <algorithm>
#include <chrono>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::ShareParticipantAcceptanceStatus;
using cloudkit::ShareParticipantRole;

// The order of the candidates decides the result: a blank one falls through to the next. With a
// record name of spaces and the phone number " 12 ", the identifier is "12".
std::optional<std::string> shareParticipantIdentifier(const cloudkit::ShareParticipant& participant) {
    const auto& identity = participant.userIdentity;
    for (const auto* candidate :
         {&identity.userRecordName, &identity.lookupInfo.emailAddress, &identity.lookupInfo.phoneNumber})
        if (auto identifier = platform::text::trimmedOrNil(*candidate))
            return identifier;
    // The formatted name is the last resort; two people with the same name would get the same
    // identifier here.
    if (identity.nameComponents)
        return platform::text::trimmedOrNil(formattedPersonName(*identity.nameComponents));
    return std::nullopt;
}

std::vector<std::string>
acceptedParticipantIdentifiers(const std::vector<CloudKitShareParticipantIdentity>& identities) {
    std::vector<std::string> identifiers;
    for (const auto& identity : identities) {
        if (identity.role == ShareParticipantRole::owner ||
            identity.acceptanceStatus != ShareParticipantAcceptanceStatus::accepted || !identity.identifier)
            continue;
        // A linear search instead of a set keeps the order of first appearance: "b", "a", "b"
        // gives "b", "a".
        if (std::find(identifiers.begin(), identifiers.end(), *identity.identifier) == identifiers.end())
            identifiers.push_back(*identity.identifier);
    }
    return identifiers;
}

// The record must be a share, since its participant list is read without a check.
std::vector<std::string> acceptedShareParticipantIDs(const cloudkit::Record& share) {
    std::vector<CloudKitShareParticipantIdentity> identities;
    for (const auto& participant : share.share().participants())
        identities.push_back(
            {participant.role, participant.acceptanceStatus, shareParticipantIdentifier(participant)});
    return acceptedParticipantIdentifiers(identities);
}

std::vector<std::string> fetchOutgoingShareParticipantIDs(CloudKitCoupleSpaceService& service,
                                                          const std::string& ownerMemberID,
                                                          const platform::CancellationToken& cancellation) {
    // The log tells only whether a member ID was given, not the ID itself.
    logCloudKitSharingInfo(std::string("fetchOutgoingShareParticipantIDs begin ownerMemberIDPresent=") +
                           (ownerMemberID.empty() ? "false" : "true"));
    const auto start = std::chrono::steady_clock::now();
    const auto logFinished = [&] {
        logCloudKitSharingInfo("fetchOutgoingShareParticipantIDs finished " + elapsedMillisecondsText(start));
    };
    std::optional<cloudkit::Record> share;
    try {
        service.ensureZone(cancellation);
        share = fetchRootShare(service, cancellation);
    } catch (...) {
        // The time is logged for a failed fetch too, and the error then goes on to the caller
        // unchanged.
        logFinished();
        throw;
    }
    std::vector<std::string> identifiers;
    // No share and a share nobody has joined both return an empty list; only the log tells them
    // apart.
    if (share) {
        identifiers = acceptedShareParticipantIDs(*share);
        logCloudKitSharingInfo("fetchOutgoingShareParticipantIDs succeeded count=" +
                               std::to_string(identifiers.size()));
    } else {
        logCloudKitSharingInfo("fetchOutgoingShareParticipantIDs skipped; share missing");
    }
    logFinished();
    return identifiers;
}

void removeOutgoingShareParticipants(CloudKitCoupleSpaceService& service,
                                     const std::optional<std::string>& keepID,
                                     const platform::CancellationToken& cancellation) {
    service.ensureZone(cancellation);
    auto share = fetchRootShare(service, cancellation);
    if (!share) {
        logCloudKitSharingInfo("removeOutgoingShareParticipants skipped; share missing");
        return;
    }
    bool removed = false;
    // A copy: removing changes the share's list.
    const auto participants = share->share().participants();
    for (const auto& participant : participants) {
        if (participant.role == ShareParticipantRole::owner)
            continue;
        const auto identifier = shareParticipantIdentifier(participant);
        // Without the test for keepID, an absent keepID would equal an absent identifier and spare
        // people who have none. As written, no keepID removes everyone but the owner, and a
        // participant without an identifier goes even when a keepID is given. The comparison is
        // exact, so keepID has to be in the trimmed form shareParticipantIdentifier returns.
        if (keepID && identifier == keepID)
            continue;
        logCloudKitSharingInfo("removeOutgoingShareParticipants removing participant=" +
                               identifier.value_or("unknown"));
        share->share().removeParticipant(participant);
        removed = true;
    }
    // One save covers all removals; until it succeeds, the server still has the old participants.
    if (removed)
        saveShare(service, std::move(*share));
}

} // namespace tandri
