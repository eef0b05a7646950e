/*
 * Reduces the user's own share to a snapshot that can be logged. Participants are turned into text
 * as soon as they are read, while requesters stay as presence flags until summaryLine renders
 * them. User record names, contact details and the share's URL enter only as true or false; the
 * share's record name is written as it is.
 */
#include "Tandri/Sharing/OutgoingShareAccessState.h"

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/ShareLifecycle.h"

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

std::string boolText(bool value) {
    return value ? "true" : "false";
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    // The separator goes before each part but the first, so an empty list gives "" and a single
    // part stands alone.
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? separator : "") + parts[i];
    return text;
}

std::string integerText(auto value) {
    // The platform's values are enums, and a scoped enum needs this explicit cast before
    // std::to_string can take it.
    return std::to_string(static_cast<int>(value));
}

} // namespace

std::string shareParticipantLine(const cloudkit::ShareParticipant& participant) {
    return "role=" + integerText(participant.role) +
           ",acceptance=" + integerText(participant.acceptanceStatus) +
           ",permission=" + integerText(participant.permission) +
           ",approvedRequester=" + boolText(participant.isApprovedRequester) +
           ",userRecordID=" + boolText(participant.userIdentity.userRecordName.has_value());
}

std::string identityPresenceText(const ShareAccessRequesterIdentityPresence& presence) {
    return "name=" + boolText(presence.hasNameComponents) + " email=" + boolText(presence.hasEmailAddress) +
           " phone=" + boolText(presence.hasPhoneNumber) +
           " userRecordID=" + boolText(presence.hasUserRecordID);
}

std::string
describeRequesterIdentityPresences(const std::vector<ShareAccessRequesterIdentityPresence>& presences) {
    std::vector<std::string> texts;
    for (const auto& presence : presences)
        texts.push_back(identityPresenceText(presence));
    return "count=" + std::to_string(presences.size()) + " requesters=[" + joined(texts, "; ") + "]";
}

std::string OutgoingShareAccessState::summaryLine() const {
    // An absent value is printed as "unavailable", so that it can't be mistaken for a platform
    // answer of false.
    const std::string allows = allowsAccessRequests ? boolText(*allowsAccessRequests) : "unavailable";
    return "share=" + shareRecordName + " publicPermission=" + integerText(publicPermission) +
           " allowsAccessRequests=" + allows + " url=" + boolText(urlPresent) + " participants=[" +
           joined(participantLines, "; ") + "] " + describeRequesterIdentityPresences(requesters);
}

std::optional<OutgoingShareAccessState>
outgoingShareAccessState(CloudKitCoupleSpaceService& service,
                         const platform::CancellationToken& cancellation) {
    // Errors from these two calls are not caught here and reach the caller; an empty result means
    // only that the fetch found no share.
    service.ensureZone(cancellation);
    const auto share = fetchRootShare(service, cancellation);
    if (!share) {
        logCloudKitSharingInfo("outgoingShareAccessState skipped; share missing");
        return std::nullopt;
    }
    const auto& info = share->share();
    OutgoingShareAccessState state;
    state.shareRecordName = share->recordID().recordName;
    state.publicPermission = info.publicPermission();
    state.allowsAccessRequests = info.allowsAccessRequests();
    state.urlPresent = info.url().has_value();
    // Since lines rather than participants are stored, two states compare equal when these texts
    // match in the same order.
    for (const auto& participant : info.participants())
        state.participantLines.push_back(shareParticipantLine(participant));
    for (const auto& requester : info.requesters())
        state.requesters.push_back(identityPresenceOf(requester));
    logCloudKitSharingInfo("outgoingShareAccessState " + state.summaryLine());
    return state;
}

} // namespace tandri
