/*
 * Sends a request to join someone's share, and notices an approval that was asked for elsewhere.
 * Sending lists the owners of the zones already joined, makes the request and then stores owners
 * and URL in the settings. Detection goes from a settings check to a cloud listing, and ends by
 * raising the sync flag and posting the accepted-share notice.
 */
#include "Tandri/Sharing/ShareAccessRequestSender.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/TrimmedNonEmptyStrings.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareAcceptanceNotices.h"
#include "Tandri/Sharing/ShareAccessDecisions.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "Tandri/Sync/SyncLogger.h"

#include <exception>
#include <vector>

namespace tandri::ShareAccessRequestSender {

namespace {

// None when the listing fails; callers take that as no owners.
std::optional<std::vector<std::string>> sharedZoneOwnerNames(CloudKitCoupleSpaceService& service) {
    try {
        std::vector<std::string> owners;
        for (const auto& zoneID : service.fetchSharedCoupleSpaceZoneIDs())
            owners.push_back(zoneID.ownerName);
        return owners;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<UninvitedLink>& pendingUninvitedLink() {
    static std::optional<UninvitedLink> slot;
    return slot;
}

std::optional<std::vector<std::string>> askToJoin(const std::string& url, CloudKitCoupleSpaceService& service,
                                                  const platform::CancellationToken& cancellation) {
    if (!service.accessRequestsAvailable())
        return std::nullopt;
    // Listed before the request, so that a zone gained through it cannot count as already known. A
    // failed listing becomes an empty list and does not stop the request.
    auto owners = sharedZoneOwnerNames(service).value_or(std::vector<std::string>{});
    requestShareAccess(service, url, cancellation);
    return owners;
}

void rememberPendingRequest(const std::string& url, std::vector<std::string> knownOwnerIDs,
                            SettingsStore& settings) {
    // The owners go in before the URL, so whoever sees a URL pending finds the owners that belong
    // to it.
    settings.setPendingShareAccessRequestZoneOwnerIDs(std::move(knownOwnerIDs));
    settings.setPendingShareAccessRequestURL(url);
}

bool send(const std::string& url, CloudKitCoupleSpaceService& service, SettingsStore& settings) {
    auto owners = askToJoin(url, service);
    if (!owners)
        return false;
    rememberPendingRequest(url, std::move(*owners), settings);
    return true;
}

bool detectShareApprovedOutsideApp(CloudKitCoupleSpaceService& service, const SettingsStore& settings,
                                   platform::UserDefaults& defaults,
                                   platform::NotificationCenter& notificationCenter) {
    // The settings are checked first, so no cloud call is made for a user who is paired or has a
    // request pending.
    if (!mayFindShareApprovedOutsideApp(settings) || !findsShareApprovedOutsideApp(service))
        return false;
    announceShareApprovedOutsideApp(defaults, notificationCenter);
    return true;
}

bool mayFindShareApprovedOutsideApp(const SettingsStore& settings) {
    // For the URL mere presence counts, while a blank partner ID or blank participant IDs count as
    // nothing.
    return !platform::text::trimmedOrNil(settings.partnerShareOwnerID().get()) &&
           trimmedNonEmptyStrings(settings.outgoingShareParticipantIDs().get()).empty() &&
           !settings.pendingShareAccessRequestURL().get();
}

bool findsShareApprovedOutsideApp(CloudKitCoupleSpaceService& service) {
    if (!service.accessRequestsAvailable())
        return false;
    const auto owners = sharedZoneOwnerNames(service);
    // The known list is empty because the settings check has ruled out a recorded partner, so one
    // zone whose owner starts with an underscore is enough. A failed listing counts as not found.
    return owners && containsNewZoneOwner(*owners, {});
}

void announceShareApprovedOutsideApp(platform::UserDefaults& defaults,
                                     platform::NotificationCenter& notificationCenter) {
    logSyncMessage("shareAccessRequests found an approved share asked for outside Tandri");
    // The owner ID key is left alone, as no owner is passed in. The flag goes up before the notice
    // so that an observer finds it set.
    defaults.set(ShareAcceptanceHandOff::pendingSyncKey, true);
    notificationCenter.post(ShareAcceptanceNotices::acceptedShare);
}

} // namespace tandri::ShareAccessRequestSender
