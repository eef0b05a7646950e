/*
 * Keeps the list of people waiting to join the own share and renews it from the cloud in two
 * steps. The first does the cloud work, the decisions and the automatic approval without touching
 * the inbox, and packs the result into a Reading. The second moves that result into the
 * observables, so only it has to run where they are used.
 */
#include "Tandri/Sharing/ShareAccessRequestInbox.h"

#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAccessDecisions.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "Tandri/Sync/SyncLogger.h"

#include <algorithm>
#include <exception>

namespace tandri {

ShareAccessRequestInbox& ShareAccessRequestInbox::shared() {
    static ShareAccessRequestInbox inbox;
    return inbox;
}

void ShareAccessRequestInbox::clear() {
    offered_.set({});
    shareTakesRequests_.set(false);
}

void ShareAccessRequestInbox::removeRequester(const std::string& requesterID) {
    auto remaining = offered_.get();
    std::erase_if(remaining,
                  [&](const ShareAccessRequester& requester) { return requester.id == requesterID; });
    // An unchanged list makes set return false, and then observers are notified directly.
    if (!offered_.set(std::move(remaining)))
        offered_.notify();
}

bool ShareAccessRequestInbox::refresh(CloudKitCoupleSpaceService& service, const SettingsStore& settings) {
    return apply(
        read(service, settings.outgoingShareParticipantIDs().get(), settings.partnerShareOwnerID().get()));
}

ShareAccessRequestInbox::Reading
ShareAccessRequestInbox::read(CloudKitCoupleSpaceService& service,
                              const std::vector<std::string>& outgoingParticipantIDs,
                              const std::optional<std::string>& partnerShareOwnerID) {
    // The outcome starts as unchanged, so the early return below and the one after a failed read
    // leave the shown list alone.
    Reading reading;
    if (!service.accessRequestsAvailable())
        return reading;
    std::optional<std::vector<ShareAccessRequester>> requesters;
    try {
        requesters = pendingShareAccessRequesters(service);
    } catch (const std::exception& error) {
        logSyncMessage("shareAccessRequests read failed error=" + diagnosticTextForCloudKitError(error));
        return reading;
    }
    // None differs from an empty list: none clears the inbox and lowers the flag, while an empty
    // list counts as read and keeps the flag up.
    if (!requesters) {
        reading.outcome = Reading::Outcome::takesNoRequests;
        return reading;
    }
    reading.outcome = Reading::Outcome::read;
    for (const auto& [requester, decision] :
         decideShareAccessRequests(*requesters, outgoingParticipantIDs, partnerShareOwnerID)) {
        if (decision == ShareAccessRequestDecision::offer)
            reading.offered.push_back(requester);
        if (decision != ShareAccessRequestDecision::approveAutomatically)
            continue;
        try {
            // The call stands on the left so that || cannot skip it.
            reading.approved = approveRequester(service, requester.id) || reading.approved;
        } catch (const std::exception& error) {
            // A failed approval is only logged, so the loop goes on and later requesters are still
            // offered.
            logSyncMessage("shareAccessRequests automatic approval failed error=" +
                           diagnosticTextForCloudKitError(error));
        }
    }
    return reading;
}

bool ShareAccessRequestInbox::apply(Reading reading) {
    switch (reading.outcome) {
    case Reading::Outcome::unchanged:
        break;
    case Reading::Outcome::takesNoRequests:
        clear();
        break;
    case Reading::Outcome::read:
        // Raised before the list changes, so an observer of the list already sees the flag that
        // goes with it.
        shareTakesRequests_.set(true);
        offered_.set(std::move(reading.offered));
        break;
    }
    return reading.approved;
}

} // namespace tandri
