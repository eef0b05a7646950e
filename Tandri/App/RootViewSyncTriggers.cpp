/*
 * Decides when a foreground sync starts and turns the news of an accepted, failed or uninvited
 * share into settings. Notices, scene phases and tab changes become main-actor jobs that end in
 * runForegroundSync, which admits one run at a time by a flag, the sync phase and the shared gate.
 * An accepted share waits in the user defaults as a flag and an owner ID until a run consumes
 * both. Nothing is heard until listen() has been called. The share checks' cloud calls run on the
 * workers, and their results touch the settings only while the triggers still exist.
 */
#include "Tandri/App/RootViewSyncTriggers.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/App/ApplicationDelegate.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareAcceptanceNotices.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "Tandri/Sharing/ShareLifecycle.h"

#include <exception>
#include <functional>
#include <utility>

namespace tandri {

namespace {
// Shown in place of a join request when the waiting link has no URL to send one for, so the user
// has to paste the link by hand.
std::string pasteTheLinkMessage(AppLanguage language) {
    return language == AppLanguage::chinese
               ? "这个邀请要对方同意才能加入。请复制对方发来的链接，在这里「收到邀请链接」里粘贴，Tandri "
                 "会替你发加入请求。"
               : "This invite needs your partner's OK. Copy the link they sent and paste it here with Open "
                 "Invite Link; Tandri will ask them to let you in.";
}
} // namespace

RootViewSyncTriggers::RootViewSyncTriggers(RootViewSyncContext context) : context_(std::move(context)) {}

// Call it once: each call appends another set of subscriptions, and a notice would then be handled
// once per set.
void RootViewSyncTriggers::listen() {
    namespace notices = ShareAcceptanceNotices;
    auto& center = context_.notifications;
    // Wraps a handler so that it runs as a main-actor job with its own copy of the notification.
    // The weak pointer is tested when the job runs, not when it is posted, so a job still queued
    // when the triggers are destroyed does nothing instead of using a dead object.
    const auto onMainActor = [this](std::function<void(const platform::Notification&)> handler) {
        return [this, handler = std::move(handler)](const platform::Notification& notification) {
            context_.actor.post([alive = std::weak_ptr<bool>(alive_), handler, notification] {
                if (alive.lock())
                    handler(notification);
            });
        };
    };
    subscriptions_.push_back(center.addObserver(
        notices::acceptanceStarted,
        onMainActor([this](const auto& notification) { handleShareAcceptanceStarted(notification); })));
    subscriptions_.push_back(center.addObserver(
        notices::acceptanceFailed,
        onMainActor([this](const auto& notification) { handleShareAcceptanceFailed(notification); })));
    // The notice itself is ignored, as the link is taken from the sender's pending slot.
    subscriptions_.push_back(center.addObserver(
        notices::uninvitedShareLink, onMainActor([this](const auto&) { sendPendingShareAccessRequest(); })));
    subscriptions_.push_back(center.addObserver(notices::acceptedShare,
                                                onMainActor([this](const auto&) { handleAcceptedShare(); })));
    // A push that meets a running sync is dropped here, not queued behind it:
    // that sync already fetches what the push announced.
    subscriptions_.push_back(center.addObserver(KovaltAppDelegate::remoteChangeNotification,
                                                [this](const platform::Notification&) {
                                                    // Tested here when the notice arrives and again in
                                                    // runForegroundSync when the posted job runs, so a
                                                    // sync that began in between still refuses this one.
                                                    if (!isSyncRunning())
                                                        later(&RootViewSyncTriggers::handleRemoteChange);
                                                }));
    // Every phase change is heard, as a run's syncing and idle come within one main-actor job.
    subscriptions_.push_back(
        context_.settings.syncPhase().observe([this](SyncPhase phase) { handleSyncPhaseChange(phase); }));
}

void RootViewSyncTriggers::later(void (RootViewSyncTriggers::*handler)()) {
    context_.actor.post([this, alive = std::weak_ptr<bool>(alive_), handler] {
        if (alive.lock())
            (this->*handler)();
    });
}

// No single sign covers every sync: the flag marks a run started here, the phase one that reports
// through the settings, and the gate any holder, whether or not it sets the phase.
bool RootViewSyncTriggers::isSyncRunning() const {
    return isRunningForegroundSync_ || context_.settings.syncPhase().get() == SyncPhase::syncing ||
           context_.sync.gate.isHeld();
}

// A missing key counts as no pending share.
bool RootViewSyncTriggers::pendingAcceptedShare() const {
    return context_.defaults.boolForKey(ShareAcceptanceHandOff::pendingSyncKey).value_or(false);
}

// Consuming also forces the sync, whatever force says, and without a pending share such a call
// returns false. A true result means that the coordinator was called, not that the sync succeeded.
bool RootViewSyncTriggers::runForegroundSync(bool consumePendingAcceptedShare, bool force) {
    SettingsStore& settings = context_.settings;
    if (isRunningForegroundSync_ || settings.syncPhase().get() == SyncPhase::syncing)
        return false;
    // Held before the pending share is consumed: a refused run must leave it for the next.
    const auto hold = context_.sync.gate.tryAcquire();
    // The hold lives until the function returns, so the early return below lets the gate go as
    // well.
    if (!hold)
        return false;
    if (consumePendingAcceptedShare) {
        if (!pendingAcceptedShare())
            return false;
        // Cleared before the sync, so a flag set again during the run is seen by the check after
        // it and gets a run of its own.
        context_.defaults.set(ShareAcceptanceHandOff::pendingSyncKey, false);
        settings.setICloudSharingEnabled(true);
        // The settings are written before the coordinator is called, so this same run already
        // works with the accepted owner. Without a stored owner ID the settings keep the one they
        // have.
        if (auto owner = takePendingAcceptedPartnerOwnerID(context_.defaults))
            settings.setPartnerShareOwnerID(std::move(owner));
    }
    isRunningForegroundSync_ = true;
    context_.sync.coordinator().foregroundSync(context_.modelContext, settings,
                                               consumePendingAcceptedShare || force, context_.shutdown);
    // Only raised here: a run without a conflict leaves an alert that is already up.
    if (settings.pairingConflict().get())
        showPairingConflictAlert_.set(true);
    // Posted now, it runs after this run let go of the gate.
    if (pendingAcceptedShare())
        later(&RootViewSyncTriggers::syncPendingAcceptedShareIfNeeded);
    isRunningForegroundSync_ = false;
    return true;
}

// A refused run leaves the flag set, and the next change to a phase other than syncing tries
// again.
void RootViewSyncTriggers::syncPendingAcceptedShareIfNeeded() {
    if (pendingAcceptedShare())
        runForegroundSync(true, false);
}

bool RootViewSyncTriggers::isAwaitingExistingDataDecision() const {
    const SettingsStore& settings = context_.settings;
    return !settings.hasResolvedExistingICloudDataPrompt().get() &&
           PairingRules::isUnpairedAndNeverSynced(
               settings.hasStartedPairing().get(), settings.partnerShareOwnerID().get(),
               settings.outgoingShareParticipantIDs().get(), settings.lastSyncAt().get());
}

// With the limit of 60 seconds, a last sync 59 seconds ago starts nothing and one exactly 60
// seconds ago starts a run. A device that has never synced and a pending share both skip the age
// test. A last sync dated after now has a negative age and counts as fresh.
void RootViewSyncTriggers::syncIfStale(platform::Date now) {
    if (isAwaitingExistingDataDecision())
        return;
    const bool pending = pendingAcceptedShare();
    const auto lastSyncAt = context_.settings.lastSyncAt().get();
    if (context_.settings.syncPhase().get() == SyncPhase::syncing)
        return;
    if (pending || !lastSyncAt || now.timeIntervalSince(*lastSyncAt) >= staleAfterSeconds)
        runForegroundSync(pending, false);
}

void RootViewSyncTriggers::handleScenePhaseChange(platform::ui::ScenePhase phase) {
    if (phase != platform::ui::ScenePhase::active)
        return;
    // Posted so that the phase change is fully delivered before a sync begins. The open question
    // is read again after syncIfStale, since a sync may have changed the settings it depends on.
    context_.actor.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock())
            return;
        syncIfStale(context_.settings.now());
        if (!isAwaitingExistingDataDecision())
            detectShareApprovedOutsideApp();
    });
}

void RootViewSyncTriggers::detectShareApprovedOutsideApp() {
    namespace sender = ShareAccessRequestSender;
    // Asked first to spare a cloud call whose answer could not be used. The worker gets only the
    // cloud service, so the settings are read before and after the call but not during it.
    if (!sender::mayFindShareApprovedOutsideApp(context_.settings))
        return;
    context_.workers.start(
        [cloud = context_.sync.services.cloudKitService()](const platform::CancellationToken&) {
            return sender::findsShareApprovedOutsideApp(*cloud);
        },
        [this, alive = std::weak_ptr<bool>(alive_)](bool found) {
            // The settings may have paired while the call ran.
            if (alive.lock() && found && sender::mayFindShareApprovedOutsideApp(context_.settings))
                sender::announceShareApprovedOutsideApp(context_.defaults, context_.notifications);
        });
}

void RootViewSyncTriggers::handleSelectedTabChange(KovaltTab tab) {
    if (tab == KovaltTab::calendar)
        return;
    context_.actor.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            syncIfStale(context_.settings.now());
    });
}

// Any phase but syncing counts as the end of a run. The handler is posted, not called, because the
// phase can change while runForegroundSync still holds the gate and its flag, and a direct call
// would be refused.
void RootViewSyncTriggers::handleSyncPhaseChange(SyncPhase phase) {
    if (phase != SyncPhase::syncing)
        later(&RootViewSyncTriggers::syncPendingAcceptedShareIfNeeded);
}

// Forced, so the age of the last sync plays no part. A pending share is not consumed by this run,
// which posts a follow-up for it instead.
void RootViewSyncTriggers::handleRemoteChange() {
    if (!isAwaitingExistingDataDecision())
        runForegroundSync(false, true);
}

void RootViewSyncTriggers::handleAcceptedShare() {
    if (const auto& held = pendingReplacementShare().peek())
        pendingReplacementOwnerID_.set(held->ownerID);
    // Adopted before the sync, so the settings name the new partner even if the run is refused.
    adoptPendingAcceptedPartner();
    syncPendingAcceptedShareIfNeeded();
}

void RootViewSyncTriggers::adoptPendingAcceptedPartner() {
    SettingsStore& settings = context_.settings;
    settings.setAcceptingShareOwnerID(std::nullopt);
    settings.setShareAcceptanceFailureMessage(std::nullopt);
    // Read without being taken, so that the run which consumes the pending share still finds the
    // owner ID.
    const auto pending = readPendingAcceptedPartnerOwnerID(context_.defaults);
    // The stored ID is trimmed first, so surrounding spaces alone do not make it another partner.
    // A repeated notice for the same owner therefore leaves the change count as it is.
    if (!pending || platform::text::trimmedOrNil(settings.partnerShareOwnerID().get()) == pending)
        return;
    settings.setLocalPairingChangeCount(settings.localPairingChangeCount().get() + 1);
    settings.setICloudSharingEnabled(true);
    settings.setPartnerShareOwnerID(pending);
}

void RootViewSyncTriggers::handleShareAcceptanceStarted(const platform::Notification& notification) {
    SettingsStore& settings = context_.settings;
    const auto owner = shareAcceptanceOwnerID(notification);
    // Without an owner a later failure notice could not be matched, and with a partner already
    // recorded the settings stay as they are.
    if (!owner || settings.partnerShareOwnerID().get())
        return;
    settings.setShareAcceptanceFailureMessage(std::nullopt);
    settings.setAcceptingShareOwnerID(owner);
    const std::string memberID = settings.currentMemberID().get();
    // The acceptance has been recorded by now, so returning here skips only the advance
    // preparation of a share.
    if (!settings.outgoingShareParticipantIDs().get().empty() || memberID == "local-user")
        return;
    const auto cloud = context_.sync.services.cloudKitService();
    // The closure holds working without using it: the preparation counts as pending work for as
    // long as the closure lives, and a process about to quit waits for it.
    context_.prewarm.start(memberID, settings.now(),
                           [cloud, memberID, working = context_.workers.pendingWork().begin()](
                               const platform::CancellationToken& cancellation) {
                               return prepareShare(*cloud, memberID, cancellation);
                           });
}

void RootViewSyncTriggers::handleShareAcceptanceFailed(const platform::Notification& notification) {
    SettingsStore& settings = context_.settings;
    const auto owner = shareAcceptanceOwnerID(notification);
    // Only the acceptance under way may fail here. A late notice for an earlier owner would
    // otherwise clear the newer one and show the wrong message.
    if (!owner || settings.acceptingShareOwnerID().get() != owner)
        return;
    settings.setAcceptingShareOwnerID(std::nullopt);
    settings.setShareAcceptanceFailureMessage(shareAcceptanceFailureMessage(notification));
}

void RootViewSyncTriggers::sendPendingShareAccessRequest() {
    SettingsStore& settings = context_.settings;
    // The exchange empties the slot at once, so a second notice for the same link finds nothing
    // and sends no second request.
    const auto link = std::exchange(ShareAccessRequestSender::pendingUninvitedLink(), std::nullopt);
    if (!link)
        return;
    if (!link->url) {
        settings.setShareAcceptanceFailureMessage(pasteTheLinkMessage(settings.appLanguage().get()));
        return;
    }
    context_.workers.start(
        [cloud = context_.sync.services.cloudKitService(),
         url = *link->url](const platform::CancellationToken& cancellation) {
            return ShareAccessRequestSender::askToJoin(url, *cloud, cancellation);
        },
        [this, alive = std::weak_ptr<bool>(alive_),
         url = *link->url](CallResult<std::optional<std::vector<std::string>>> knownOwners) {
            if (!alive.lock())
                return;
            // Three outcomes are told apart: a call that threw, a call that returned no list,
            // which is shown as an invite-only link, and a list of known owners, which is
            // remembered together with the link. An empty list still belongs to the third case.
            if (!knownOwners)
                showJoinRequestFailure(knownOwners.error());
            else if (!knownOwners.value())
                context_.settings.setShareAcceptanceFailureMessage(
                    KovaltStrings{context_.settings.appLanguage().get()}.invitationLinkFailureMessage(
                        ShareInvitationLinkPolicy::Failure::inviteOnly()));
            else
                ShareAccessRequestSender::rememberPendingRequest(url, std::move(*knownOwners.value()),
                                                                 context_.settings);
        });
}

void RootViewSyncTriggers::showJoinRequestFailure(const std::exception_ptr& failure) {
    const KovaltStrings strings{context_.settings.appLanguage().get()};
    // The error text has its language resolved from the defaults and the device's preferred
    // languages, while the sentence around it follows the app language in the settings.
    const AppLanguage messageLanguage =
        resolveAppLanguage(context_.defaults, context_.sync.device.preferredLanguages);
    context_.settings.setShareAcceptanceFailureMessage(
        strings.couldNotSendJoinRequest(withException(failure, [&](const std::exception& error) {
            return userMessageForCloudKitError(error, messageLanguage);
        })));
}

} // namespace tandri
