/*
 * Runs the cloud sharing steps against the shared CloudKit service and turns their results into
 * text lines, on the console for four of them and through writeDiagLine for shareProbe. The steps
 * share no state in this code; what lasts between runs sits in the settings, the cloud and the
 * pending uninvited link. Preparing a pairing settles the user's identity and name before it makes
 * the share, and prints the link that another run can pass to acceptShareProbe. Accepting first
 * fetches the link's metadata, which decides between asking to join and the incoming-share path.
 */
#include "Tandri/Probes/CloudKitShareProbes.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Url.h"
#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Sharing/CloudKitAccountDiagnostic.h"
#include "Tandri/Sharing/CloudKitSharedReadDiagnostic.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/MemberIdentityRules.h"
#include "Tandri/Sharing/ShareAcceptanceNotices.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sharing/ShareProbe.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <random>

namespace tandri {

namespace {
// The member ID that stands for no identity yet. preparePairingShareProbe fetches the real one
// only while the settings hold this value.
constexpr const char* placeholderMemberID = "local-user";

// Draws a number from 0 to 9999 and pads it to four digits, so 7 gives "Tandri 0007". That is 11
// characters and the terminator, within the 16 of the buffer. Names are not checked against each
// other, so two runs can draw the same one.
std::string generatedDisplayName() {
    std::random_device source;
    std::uniform_int_distribution<int> number(0, 9999);
    char name[16];
    std::snprintf(name, sizeof name, "Tandri %04d", number(source));
    return name;
}
} // namespace

void sharedReadProbe(CloudKitCoupleSpaceService& service) {
    const CloudKitSharedReadDiagnostic diagnostic = sharedReadDiagnostic(service);
    platform::writeConsoleLine("Kovalt shared read probe:\n" + diagnostic.text());
    // A read that failed proves nothing, so an error gives false even with all five counts at
    // zero. One visible comment is enough for false too.
    const bool provesNoAccess = !diagnostic.errorDescription && diagnostic.sharedZoneCount == 0 &&
                                diagnostic.eventMirrorCount == 0 && diagnostic.commentCount == 0 &&
                                diagnostic.invitationCount == 0 && diagnostic.accessRequestCount == 0;
    platform::writeConsoleLine(std::string("Kovalt shared read probe proves no access: ") +
                               (provesNoAccess ? "true" : "false"));
}

void stopSharingProbe(CloudKitCoupleSpaceService& service, const SettingsStore& settings) {
    try {
        service.stopSharing(settings.currentMemberID().get());
        platform::writeConsoleLine("Kovalt stop sharing probe succeeded");
    } catch (const std::exception& error) {
        platform::writeConsoleLine("Kovalt stop sharing probe failed: " + probeErrorText(error));
    }
}

void preparePairingShareProbe(CloudKitCoupleSpaceService& service, SettingsStore& settings,
                              platform::Date now, const platform::Calendar& calendar) {
    try {
        // An ID fetched by an earlier run is kept, without another request.
        if (settings.currentMemberID().get() == placeholderMemberID)
            settings.setCurrentMemberID(service.fetchCurrentUserRecordID());
        // A name made of blanks alone counts as missing. A name the user already has is left as it
        // is, and so is the profile prompt's flag.
        if (platform::text::trimmed(settings.currentDisplayName().get()).empty()) {
            settings.setCurrentDisplayName(generatedDisplayName());
            settings.setHasCompletedInitialProfilePrompt(true);
        }
        // The share is made for the ID settled above, so this has to stay after the fetch.
        const PreparedCloudShare prepared = prepareShare(service, settings.currentMemberID().get());
        service.saveMemberProfileForSync(settings.currentMemberID().get(),
                                         settings.currentDisplayName().get(), std::nullopt,
                                         settings.currentProfileUpdatedAt().get());
        // Pairing is switched on only after the share and the profile went through without an
        // error. An ID or name stored above stays in the settings even when a later call throws.
        settings.setICloudSharingEnabled(true);
        settings.setHasStartedPairing(true);
        settings.recordPairingDateIfMissing(now, calendar);
        // Without a share, or with a share that has no URL yet, the line below prints "missing"
        // and the pairing settings stay on.
        const auto url = prepared.share.isShare() ? prepared.share.share().url() : std::nullopt;
        // Whole, on the console only: this line hands the link to the partner's run.
        platform::writeConsoleLine("KovaltPairingShareURL: " + probeValueText(url.value_or("missing")));
    } catch (const std::exception& error) {
        platform::writeConsoleLine("Kovalt prepare pairing share probe failed: " + probeErrorText(error));
    }
}

void acceptShareProbe(const std::string& link, const LaunchArgumentProbeContext& context) {
    const auto url = platform::Url::parse(link);
    if (!url)
        return;
    CloudKitCoupleSpaceService& service = *context.services().cloudKitService();
    // Optional so that the metadata can be filled inside the try block and still be used after it.
    std::optional<platform::cloudkit::ShareMetadata> metadata;
    try {
        metadata.emplace(fetchShareMetadata(service, url->absoluteString));
    } catch (const std::exception& error) {
        platform::writeConsoleLine("Kovalt accept share probe failed: " + probeErrorText(error));
        return;
    }
    if (isUninvitedShareMetadataStub(*metadata)) {
        platform::writeConsoleLine("Kovalt accept share probe got the uninvited stub; asking to join");
        // The link is stored before the notice is posted, so that an observer called during the
        // post already finds it.
        ShareAccessRequestSender::pendingUninvitedLink() =
            ShareAccessRequestSender::UninvitedLink::withURL(url->absoluteString);
        context.notificationCenter.post(ShareAcceptanceNotices::uninvitedShareLink);
        return;
    }
    handleIncomingShareMetadata(*metadata, context.incomingShares());
    platform::writeConsoleLine("Kovalt accept share probe handled metadata owner=" +
                               probeValueText(metadata->share.recordID().zoneID.ownerName));
}

void shareProbe(CloudKitCoupleSpaceService& service) {
    writeDiagLine(std::string("shareProbe environment=") + cloudKitEnvironmentName +
                  " account=" + probeValueText(accountDiagnostic(service).accountStatus));
    for (const std::string& line : runShareProbe(service))
        writeDiagLine("shareProbe " + probeValueText(line));
    // Marks the end of the output; a log without this line shows a run that did not get through.
    writeDiagLine("shareProbe finished");
}

} // namespace tandri
