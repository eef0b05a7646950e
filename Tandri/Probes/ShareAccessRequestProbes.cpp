/*
 * Replays the sharing steps that go through the cloud service and reports each on the console. The
 * access steps ask to join a share, list the requesters and approve them, in that order, with a
 * separate catch for each so that one failure does not hold back the next. The recovery step takes
 * a snapshot, restores from iCloud, syncs and then reads the outcome back from the settings and
 * the store. Texts from outside are escaped before they go into a line.
 */
#include "Tandri/Probes/ShareAccessRequestProbes.h"

#include "Platform/Foundation/InternetDateTime.h"
#include "Platform/Foundation/Url.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/RawValueTable.h"
#include "Tandri/Probes/InvitationProbes.h"
#include "Tandri/Probes/ProbeLines.h"
#include "Tandri/Probes/ProbeStoreRows.h"
#include "Tandri/Sharing/ExistingICloudDataRecovery.h"
#include "Tandri/Sharing/OutgoingShareAccessState.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "Tandri/Sharing/ShareMetadataDiagnostic.h"

#include <algorithm>
#include <exception>

namespace tandri {

namespace {
std::string summaryOrMissing(const std::optional<OutgoingShareAccessState>& state) {
    // An absent state is a normal answer with its own text; a failed lookup arrives as an
    // exception and is reported by the caller.
    return state ? probeValueText(state->summaryLine()) : "share=missing";
}

std::string diagnosticText(const std::exception& error) {
    return probeValueText(diagnosticTextForCloudKitError(error));
}

std::string flag(bool value) {
    return value ? "1" : "0";
}
} // namespace

void shareAccessRequests(AppServices& services, const std::vector<std::string>& arguments) {
    const auto link = launchArgumentValue("-KovaltRequestShareAccessURL", arguments);
    // A link that does not parse counts as no link, so with neither of the other two flags the
    // step ends without a line.
    const auto url = link ? platform::Url::parse(*link) : std::nullopt;
    const bool list = launchArgumentsContain(arguments, "-KovaltListShareRequesters");
    const bool approve = launchArgumentsContain(arguments, "-KovaltApproveShareRequesters");
    if (!url && !list && !approve)
        return;
    CloudKitCoupleSpaceService& service = *services.cloudKitService();
    if (!service.accessRequestsAvailable()) {
        writeDiagLine("shareAccessRequests failed: needs iOS 26");
        return;
    }
    if (url) {
        // Written ahead of the request, so the line shows the share as the request finds it.
        writeDiagLine("shareMetadata before request " +
                      probeValueText(shareMetadataDiagnostic(service, url->absoluteString)));
        try {
            requestShareAccess(service, url->absoluteString);
            writeDiagLine("requestShareAccess succeeded");
        } catch (const std::exception& error) {
            writeDiagLine("requestShareAccess failed: " + diagnosticText(error));
        }
    }
    if (list) {
        try {
            // Runs before any approval, so it names the requesters still waiting at that point.
            writeDiagLine("shareRequesters " + summaryOrMissing(outgoingShareAccessState(service)));
        } catch (const std::exception& error) {
            writeDiagLine("shareRequesters failed: " + diagnosticText(error));
        }
    }
    if (approve) {
        try {
            // Kept in a statement of its own, so the approval is complete before the state for the
            // "after" part is fetched.
            const int added = approveShareRequesters(service);
            writeDiagLine("approveShareRequesters succeeded added=" + std::to_string(added) +
                          " after: " + summaryOrMissing(outgoingShareAccessState(service)));
        } catch (const std::exception& error) {
            writeDiagLine("approveShareRequesters failed: " + diagnosticText(error));
        }
    }
}

void recoverExistingICloudData(const LaunchArgumentProbeContext& context) {
    SettingsStore& settings = context.settings;
    CloudKitCoupleSpaceService& service = *context.services().cloudKitService();
    // Taken before anything is changed, so the first line reports what was there and not what this
    // step created. The snapshot is only reported: the steps below run whatever it holds, even
    // after a failed lookup.
    const ExistingICloudDataSnapshot snapshot = existingICloudDataSnapshot(service);
    writeDiagLine("recoverExistingICloudData snapshot privateZone=" + flag(snapshot.hasPrivateRoot) +
                  " outgoingShare=" + flag(snapshot.rootHasShare) +
                  " sharedZones=" + std::to_string(snapshot.acceptedSharedZoneCount) +
                  " lookupFailed=" + flag(snapshot.lookupFailed));
    settings.setICloudSharingEnabled(true);
    // Comes before the sync, so the sync already runs with the restored identity and settings.
    restoreFromExistingICloudData(service, settings, context.sync.device.calendar);
    // The flag lets the sync use the cloud before any pairing has started.
    runProbeForegroundSync(context, true);
    // Set whatever the outcome of the sync, whose result is not looked at here.
    settings.setHasResolvedExistingICloudDataPrompt(true);

    const auto partner = settings.partnerShareOwnerID().get();
    const auto mirrors = everyStoredRow<EventMirror>(context.modelContext);
    // Counts the live mirrors owned by the partner. Without a known partner the count is 0, and no
    // mirror is compared.
    const auto partnerMirrors =
        partner ? std::count_if(mirrors.begin(), mirrors.end(),
                                [&partner](const auto& mirror) {
                                    return mirror->ownerMemberID == *partner && !mirror->deletedAt;
                                })
                : 0;
    // Read after the sync, like the other values of the result line, because the sync leaves its
    // outcome in the settings.
    const auto pairingDate = settings.pairingDate().get();
    // Missing values get a word of their own, "nil" for partner and pairing date and "none" for
    // the error, so each field is present in the line. The comment and invitation counts include
    // every stored row, deleted or not, and are 0 when the fetch fails.
    writeDiagLine(
        "recoverExistingICloudData result phase=" + std::string(rawValue(settings.syncPhase().get())) +
        " partner=" + probeValueText(partner.value_or("nil")) +
        " hasStartedPairing=" + flag(settings.hasStartedPairing().get()) +
        " displayName=" + probeValueText(settings.currentDisplayName().get()) +
        " pairingDate=" + (pairingDate ? platform::internetDateTimeText(*pairingDate) : "nil") +
        " partnerMirrors=" + std::to_string(partnerMirrors) +
        " comments=" + std::to_string(everyStoredRow<EventComment>(context.modelContext).size()) +
        " invitations=" + std::to_string(everyStoredRow<EventInvitation>(context.modelContext).size()) +
        " error=" + probeValueText(settings.lastSyncError().get().value_or("none")));
}

} // namespace tandri
