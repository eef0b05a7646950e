/*
 * Condenses what CloudKit reports about a share link into one line of text for diagnosis. The
 * metadata is fetched through the service, then written as flags, raw enumeration numbers and a
 * participant count, so a successful line carries no name, record ID or URL. A std::exception
 * thrown on the way becomes the returned text instead of reaching the caller.
 */
#include "Tandri/Sharing/ShareMetadataDiagnostic.h"

#include "Platform/CloudKit/ShareMetadata.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"

#include <exception>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

std::string flag(bool value) {
    return value ? "true" : "false";
}

template <class Enumeration> std::string raw(Enumeration value) {
    return std::to_string(static_cast<int>(value));
}

std::string describedMetadata(const cloudkit::ShareMetadata& metadata) {
    // An access-request setting that the share leaves unset prints as false, just like one that is
    // off.
    const auto& share = metadata.share.share();
    return "containerIdentifierEmpty=" + flag(metadata.containerIdentifier.empty()) +
           " ownerNameEmpty=" + flag(metadata.share.recordID().zoneID.ownerName.empty()) +
           " participantStatus=" + raw(metadata.participantStatus) +
           " participantRole=" + raw(metadata.participantRole) +
           " participantPermission=" + raw(metadata.participantPermission) +
           " rootRecordID=" + flag(metadata.hierarchicalRootRecordID.has_value()) +
           " sharePublicPermission=" + raw(share.publicPermission()) +
           " shareAllowsAccessRequests=" + flag(share.allowsAccessRequests().value_or(false)) +
           " shareParticipants=" + std::to_string(share.participants().size()) +
           " ownerUserRecordID=" + flag(metadata.ownerIdentity.userRecordName.has_value());
}

} // namespace

std::string shareMetadataDiagnostic(CloudKitCoupleSpaceService& service, const std::string& shareURL) {
    try {
        return describedMetadata(fetchShareMetadata(service, shareURL));
    } catch (const std::exception& error) {
        // The error text comes from elsewhere and could quote the link, hence the masking on this
        // path.
        return withShareURLsMasked("failed " + diagnosticTextForCloudKitError(error));
    }
}

} // namespace tandri
