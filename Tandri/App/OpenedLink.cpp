/*
 * Picks the first share link out of the given text, fetches that share's metadata and passes it to
 * the scene delegate; text without a link ends after one console line.
 */
#include "Tandri/App/OpenedLink.h"

#include "Platform/Foundation/Logger.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"

#include <exception>

namespace tandri {

void openLink(const std::string& text, CloudKitCoupleSpaceService& service,
              KovaltSceneDelegate& sceneDelegate, const platform::CancellationToken& cancellation) {
    const auto link = ShareInvitationLinkPolicy::firstShareLink(text);
    if (!link) {
        platform::writeConsoleLine("Kovalt opened text holds no share link");
        return;
    }
    // Masked: the link is the key to the share.
    platform::writeConsoleLine("Kovalt opening share link " + withShareURLsMasked(*link));
    // One try covers the fetch and the delegate's call, so a std::exception from either ends here;
    // its text is masked too, as it may quote the link.
    try {
        sceneDelegate.windowSceneUserDidAcceptCloudKitShare(fetchShareMetadata(service, *link, cancellation));
    } catch (const std::exception& error) {
        platform::writeConsoleLine(
            withShareURLsMasked(std::string("Kovalt opening share link failed: ") + error.what()));
    }
}

} // namespace tandri
