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
    if (!offered_.set(std::move(remaining)))
        offered_.notify();
}

bool ShareAccessRequestInbox::refresh(CloudKitCoupleSpaceService& service, const SettingsStore& settings) {
    if (!service.accessRequestsAvailable())
        return false;
    std::optional<std::vector<ShareAccessRequester>> requesters;
    try {
        requesters = pendingShareAccessRequesters(service);
    } catch (const std::exception& error) {
        logSyncMessage("shareAccessRequests read failed error=" + diagnosticTextForCloudKitError(error));
        return false;
    }
    if (!requesters) {
        clear();
        return false;
    }
    shareTakesRequests_.set(true);
    bool approved = false;
    std::vector<ShareAccessRequester> offered;
    for (const auto& [requester, decision] :
         decideShareAccessRequests(*requesters, settings.outgoingShareParticipantIDs().get(),
                                   settings.partnerShareOwnerID().get())) {
        if (decision == ShareAccessRequestDecision::offer)
            offered.push_back(requester);
        if (decision != ShareAccessRequestDecision::approveAutomatically)
            continue;
        try {
            approved = approveRequester(service, requester.id) || approved;
        } catch (const std::exception& error) {
            logSyncMessage("shareAccessRequests automatic approval failed error=" +
                           diagnosticTextForCloudKitError(error));
        }
    }
    offered_.set(std::move(offered));
    return approved;
}

} // namespace tandri
