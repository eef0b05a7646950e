/*
 * Carries requests to join an invite-only share, both for the person asking and for the owner
 * answering. The asking side sends the URL and turns the cloud's per-URL and overall errors into
 * one exception. The owner's side reads the own share afresh in each call, looks for requesters in
 * it, edits that local copy and saves it back; nothing is kept between calls. An approval also
 * needs a participant look-up before the edit, and no edit reaches the cloud until the save.
 */
#include "Tandri/Sharing/ShareAccessRequests.h"

#include "Platform/CloudKit/CloudError.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Model/TrimmedNonEmptyStrings.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sharing/ShareParticipants.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <variant>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::Record;

namespace {

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// Makes sure of the zone before reading from it, since a CloudKit read in a zone that does not
// exist ends in an error. Empty when there is no root record or it has no share yet; a failed
// fetch is thrown.
std::optional<Record> ownShare(CloudKitCoupleSpaceService& service,
                               const platform::CancellationToken& cancellation) {
    service.ensureZone(cancellation);
    return fetchRootShare(service, cancellation);
}

// The owner is in a CloudKit share's participant list too, so the role is checked as well as the
// status; otherwise a share nobody joined could count as joined. People invited who have not
// accepted do not count.
bool someoneJoined(const Record& share) {
    const auto& participants = share.share().participants();
    return std::any_of(
        participants.begin(), participants.end(), [](const cloudkit::ShareParticipant& participant) {
            return participant.role != cloudkit::ShareParticipantRole::owner &&
                   participant.acceptanceStatus == cloudkit::ShareParticipantAcceptanceStatus::accepted;
        });
}

// Works on its own copy of the participant and changes only the local share; saveEditedShare must
// follow for the access to take effect.
void addReadWrite(Record& share, cloudkit::ShareParticipant participant) {
    participant.permission = cloudkit::ShareParticipantPermission::readWrite;
    share.share().addParticipant(std::move(participant));
}

// Saves the owner's edits, logging a failure under the operation's name.
void saveEditedShare(CloudKitCoupleSpaceService& service, Record share, const std::string& operation) {
    try {
        saveShare(service, std::move(share));
    } catch (const std::exception& error) {
        // saveShare logs nothing about a failure, so the operation's name goes into the log here
        // before the error travels on.
        logCloudKitSharingError(operation + " save failed error=" + diagnosticTextForCloudKitError(error));
        throw;
    }
}

} // namespace

void requestShareAccess(CloudKitCoupleSpaceService& service, const std::string& url,
                        const platform::CancellationToken& cancellation) {
    logCloudKitSharingInfo("requestShareAccess begin");
    const auto start = std::chrono::steady_clock::now();
    cloudkit::ShareAccessRequestResult result;
    try {
        result = service.container().requestShareAccess({url}, cancellation);
    } catch (const std::exception& error) {
        logCloudKitSharingInfo("requestShareAccess finished " + elapsedMillisecondsText(start));
        logCloudKitSharingError("requestShareAccess failed error=" + diagnosticTextForCloudKitError(error));
        throw;
    }
    // Kept until the loop is done, so that each URL's outcome is logged before the first error is
    // thrown.
    std::optional<CloudError> firstPerShareError;
    for (const auto& [itemURL, itemResult] : result.results.items) {
        const auto* error = std::get_if<CloudError>(&itemResult);
        if (!error) {
            logCloudKitSharingInfo("requestShareAccess perShare succeeded");
            continue;
        }
        logCloudKitSharingError("requestShareAccess perShare failed error=" +
                                diagnosticTextForCloudKitError(*error));
        if (!firstPerShareError)
            firstPerShareError = *error;
    }
    logCloudKitSharingInfo("requestShareAccess finished " + elapsedMillisecondsText(start));
    if (result.overallError)
        logCloudKitSharingError("requestShareAccess failed error=" +
                                diagnosticTextForCloudKitError(*result.overallError));
    // The overall partial failure only sums up the URL's own error, which says what went wrong.
    if (firstPerShareError)
        throw *firstPerShareError;
    if (result.overallError)
        throw *result.overallError;
}

std::optional<std::vector<ShareAccessRequester>>
pendingShareAccessRequesters(CloudKitCoupleSpaceService& service,
                             const platform::CancellationToken& cancellation) {
    const auto share = ownShare(service, cancellation);
    // Any public permission but none makes it a link share, which people join without asking.
    if (!share || share->share().publicPermission() != cloudkit::ShareParticipantPermission::none)
        return std::nullopt;
    // Ids that are blank after trimming are dropped, so they do not count as someone having
    // joined.
    if (!trimmedNonEmptyStrings(acceptedShareParticipantIDs(*share)).empty())
        return std::nullopt;
    std::vector<ShareAccessRequester> requesters;
    for (auto& [requester, fromCloud] : shareAccessRequesters(*share))
        requesters.push_back(std::move(requester));
    logCloudKitSharingInfo("pendingShareAccessRequesters count=" + std::to_string(requesters.size()));
    return requesters;
}

bool approveRequester(CloudKitCoupleSpaceService& service, const std::string& requesterID,
                      const platform::CancellationToken& cancellation) {
    auto share = ownShare(service, cancellation);
    const auto requester = share ? findShareAccessRequester(*share, requesterID) : std::nullopt;
    // Also covers a missing share, so from here on *share holds a value.
    if (!requester) {
        logCloudKitSharingInfo("approveRequester skipped; requester no longer waiting");
        return false;
    }
    if (someoneJoined(*share)) {
        logCloudKitSharingInfo("approveRequester skipped; someone already joined");
        return false;
    }
    // CloudKit adds people to a share as participants, so the requester's lookup info is first
    // exchanged for one. This comes after both refusals, which need no further call.
    const auto answer =
        service.container().fetchShareParticipants({requester->participantLookupInfo}, cancellation);
    const auto* entry = answer.participants.find(requester->participantLookupInfo);
    // No entry at all gets its own error; an entry that holds an error is thrown unchanged below.
    if (!entry) {
        logCloudKitSharingError("approveRequester lookup returned nothing");
        throw CloudKitSharingError::requesterLookupFailed();
    }
    if (const auto* error = std::get_if<CloudError>(entry))
        throw *error;
    addReadWrite(*share, std::get<cloudkit::ShareParticipant>(*entry));
    // The share is moved away here; requester is a separate copy and can still be read for the log
    // line.
    saveEditedShare(service, std::move(*share), "approveRequester");
    logCloudKitSharingInfo("approveRequester succeeded userRecordID=" +
                           boolText(identityPresenceOf(*requester).hasUserRecordID));
    return true;
}

void denyRequester(CloudKitCoupleSpaceService& service, const std::string& requesterID,
                   const platform::CancellationToken& cancellation) {
    auto share = ownShare(service, cancellation);
    const auto requester = share ? findShareAccessRequester(*share, requesterID) : std::nullopt;
    if (!requester)
        return;
    // Like an approval, the denial is only a local edit until the save.
    share->share().denyRequesters({*requester});
    saveEditedShare(service, std::move(*share), "denyRequester");
    logCloudKitSharingInfo("denyRequester succeeded");
}

// Looks up all the requesters in one call and saves the share once. A failed look-up is logged and
// passed over: with three waiting and one failing, two are added and 2 is returned. A failed save
// is thrown.
int approveShareRequesters(CloudKitCoupleSpaceService& service,
                           const platform::CancellationToken& cancellation) {
    auto share = ownShare(service, cancellation);
    if (!share) {
        logCloudKitSharingInfo("approveShareRequesters skipped; share missing");
        return 0;
    }
    const auto& requesters = share->share().requesters();
    logCloudKitSharingInfo("approveShareRequesters begin requesters=" + std::to_string(requesters.size()));
    if (requesters.empty())
        return 0;
    std::vector<cloudkit::UserLookupInfo> lookups;
    for (const auto& requester : requesters)
        lookups.push_back(requester.participantLookupInfo);
    const auto answer = service.container().fetchShareParticipants(lookups, cancellation);
    int added = 0;
    for (const auto& [lookup, result] : answer.participants.items) {
        if (const auto* error = std::get_if<CloudError>(&result)) {
            logCloudKitSharingError("approveShareRequesters lookup failed error=" +
                                    diagnosticTextForCloudKitError(*error));
            continue;
        }
        addReadWrite(*share, std::get<cloudkit::ShareParticipant>(result));
        ++added;
    }
    // With no participant found the share is unchanged, so there is nothing to save.
    if (added == 0)
        return 0;
    saveEditedShare(service, std::move(*share), "approveShareRequesters");
    logCloudKitSharingInfo("approveShareRequesters succeeded added=" + std::to_string(added));
    return added;
}

} // namespace tandri
