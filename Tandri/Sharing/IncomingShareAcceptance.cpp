/*
 * Fetches the metadata behind a share link and accepts shares through the service's CloudKit
 * container, logging outcomes and elapsed time. acceptShare turns away the uninvited stub first,
 * then sends a single share, logs the result for it and raises the overall error if there is one.
 * Failures reach the caller as exceptions, and nothing is retried here.
 */
#include "Tandri/Sharing/IncomingShareAcceptance.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Tandri/Cloud/CloudKitCallLimits.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include <chrono>
#include <exception>
#include <variant>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

cloudkit::OperationConfiguration acceptanceConfiguration() {
    const CloudKitCallLimits limits;
    return {limits.requestTimeout, limits.resourceTimeout};
}

void logPerShareResults(const cloudkit::AcceptSharesResult& result) {
    for (const auto& [shareID, outcome] : result.shareResults.items) {
        // An outcome holds either an error or the share's record. The std::get in the other branch
        // relies on there being no third alternative.
        if (const auto* error = std::get_if<cloudkit::CloudError>(&outcome))
            logCloudKitSharingError("acceptShare perShare failed error=" +
                                    diagnosticTextForCloudKitError(*error));
        else
            logCloudKitSharingInfo("acceptShare perShare succeeded share=" +
                                   std::get<cloudkit::Record>(outcome).recordID().recordName);
    }
}

} // namespace

bool isUninvitedShareMetadataStub(const std::string& containerIdentifier, const std::string& zoneOwnerName) {
    // One empty value is enough: a named container with an empty zone owner is still a stub.
    return containerIdentifier.empty() || zoneOwnerName.empty();
}

bool isUninvitedShareMetadataStub(const cloudkit::ShareMetadata& metadata) {
    return isUninvitedShareMetadataStub(metadata.containerIdentifier,
                                        metadata.share.recordID().zoneID.ownerName);
}

cloudkit::ShareMetadata fetchShareMetadata(CloudKitCoupleSpaceService& service, const std::string& url,
                                           const platform::CancellationToken& cancellation) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<cloudkit::ShareMetadata> metadata;
    try {
        metadata = service.container().fetchShareMetadata(url, cancellation);
    } catch (const std::exception&) {
        // A thrown error is logged as found=false too, then passed on unchanged.
        logCloudKitSharingInfo("fetchShareMetadata finished found=false " + elapsedMillisecondsText(start));
        throw;
    }
    logCloudKitSharingInfo("fetchShareMetadata finished found=" + std::string(metadata ? "true" : "false") +
                           " " + elapsedMillisecondsText(start));
    if (!metadata)
        throw cloudkit::CloudError(cloudkit::CloudErrorCode::internalError);
    return std::move(*metadata);
}

void acceptShare(CloudKitCoupleSpaceService& service, const cloudkit::ShareMetadata& metadata,
                 const platform::CancellationToken& cancellation) {
    const std::string& containerID = metadata.containerIdentifier;
    logCloudKitSharingInfo("acceptShare begin container=" + containerID);
    // Checked before the timer starts, so a refusal logs no elapsed time.
    if (isUninvitedShareMetadataStub(metadata)) {
        logCloudKitSharingError(
            "acceptShare refused; metadata is the stub CloudKit returns to someone not let into the share");
        throw CloudKitSharingError::notInvitedToShare();
    }
    const auto start = std::chrono::steady_clock::now();
    // Called by hand on both ways out, so a request that was started logs its duration whether it
    // succeeds or fails with a standard exception.
    const auto finished = [&] {
        logCloudKitSharingInfo("acceptShare finished " + elapsedMillisecondsText(start));
    };
    try {
        // The app has one container, the service's, so it is the one the metadata names.
        const auto result =
            service.container().acceptShares({metadata}, cancellation, acceptanceConfiguration());
        // Must come before the overall error is thrown: the throw leaves this block and the
        // result, with its per-share reasons, is lost.
        logPerShareResults(result);
        // Thrown inside the try so that an error reported in the result is logged by the same
        // handler as one thrown by the call itself.
        if (result.overallError)
            throw *result.overallError;
    } catch (const std::exception& error) {
        logCloudKitSharingError("acceptShare failed container=" + containerID +
                                " error=" + diagnosticTextForCloudKitError(error));
        finished();
        throw;
    }
    logCloudKitSharingInfo("acceptShare succeeded container=" + containerID);
    finished();
}

} // namespace tandri
