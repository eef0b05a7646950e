/*
 * Gets the CloudKit share ready, puts it into the letter or hands it to the sharing panel, and
 * words the account check. startPairing() makes a SharePreparation that is copied from step to
 * step: start() makes sure of a member ID, prepare() gets the share on a worker, prepared() stores
 * and routes it, and fail() reports an error. The steps meet in the state cells, where
 * activeSharePreparationID decides whether an outcome still counts. A share going from the letter
 * to the panel waits in pendingAppleSharingShare until presentPendingAppleSharing() takes it out.
 */
#include "Tandri/Views/Settings/SettingsTabPairing.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Uuid.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "Tandri/Views/Pairing/InboxRefreshOnWorkers.h"
#include "Tandri/Views/Settings/SettingsTabView.h"

#include <exception>

namespace tandri::SettingsTabPairing {

namespace {

using platform::cloudkit::ShareParticipantPermission;

// Reached from several points of one pairing. Repeating it is harmless: the two flags are set to
// true again and the date is filled in only if missing.
void recordPairingStarted(const SettingsTabPairingEnvironment& environment) {
    environment.settings.setICloudSharingEnabled(true);
    environment.settings.setHasStartedPairing(true);
    environment.settings.recordPairingDateIfMissing(environment.actor.clock()->now(), *environment.calendar);
}

// Compares IDs because the user may have closed the letter, or opened another, while the share was
// being prepared. Without a letter ID the answer is false.
bool showsLetter(const SettingsTabPairingState& state, const std::optional<std::string>& letterID) {
    const auto shown = state.inviteDraft.get();
    return letterID && shown && shown->id == *letterID;
}

// A link the letter can carry: below the system with access requests an
// invite-only share's link lets nobody in.
bool hasUsableLink(const PreparedCloudShare& share, const CloudKitCoupleSpaceService& service) {
    const auto& info = share.share.share();
    // A share without a URL fails whatever its permission. With a URL, an invite-only share passes
    // just where access requests are available.
    return info.url() &&
           (service.accessRequestsAvailable() || info.publicPermission() != ShareParticipantPermission::none);
}

// One preparation, from the tap to its end. Every continuation runs on the
// main actor and first asks whether this is still the active preparation.
struct SharePreparation {
    SettingsTabPairingState state;
    SettingsTabPairingEnvironment environment;
    std::shared_ptr<CloudKitCoupleSpaceService> service;
    std::string id;
    // Empty when the preparation was started for the sharing panel, which opens no letter.
    std::optional<std::string> letterID;
    std::string nickname;
    // Copies of the preparation and the timer's closure share this token's cancelled state, so
    // end() on one copy silences the timer.
    platform::CancellationToken watchdog;

    bool isActive() const { return state.activeSharePreparationID.get() == id; }

    // Clears the flags only while they are still this preparation's.
    void end() const {
        watchdog.cancel();
        if (!isActive())
            return;
        state.isPreparingShare.set(false);
        state.activeSharePreparationID.set(std::nullopt);
    }

    // Away from the main actor, with the outcome handed back; work that an
    // unpairing or a deletion cancelled ends there.
    template <class Work, class Then> void onWorker(Work work, Then then) const {
        using Value = std::invoke_result_t<Work&, const platform::CancellationToken&>;
        // The continuation holds its own copy of the preparation, which also keeps the service
        // alive until the work is done.
        state.preparationWork.run(
            environment.workers, std::move(work),
            [preparation = *this, then](CallResult<Value> outcome,
                                        const platform::CancellationToken& cancellation) {
                // Asked before the outcome, since a cancelled call may come back as an error that
                // the user should not be shown.
                if (cancellation.isCancelled())
                    preparation.watchdog.cancel();
                else if (!outcome)
                    preparation.fail(outcome.error());
                else
                    then(preparation, outcome.value());
            });
    }

    void start() const {
        // "local-user" stands in the settings until the account's record ID is known. The share is
        // prepared under the member ID, so the real one is fetched and stored first.
        if (environment.settings.currentMemberID().get() != "local-user") {
            prepare();
            return;
        }
        onWorker(
            [service = service](const platform::CancellationToken& cancellation) {
                return service->fetchCurrentUserRecordID(cancellation);
            },
            [](const SharePreparation& preparation, const std::string& memberID) {
                preparation.environment.settings.setCurrentMemberID(memberID);
                preparation.prepare();
            });
    }

    // A fresh prewarmed share of the same member serves once; the slot is empty afterwards either way.
    void prepare() const {
        const std::string memberID = environment.settings.currentMemberID().get();
        auto prewarmed = environment.prewarm.take();
        if (prewarmed && !prewarmed->isFreshFor(memberID, environment.actor.clock()->now()))
            prewarmed.reset();
        onWorker(
            [service = service, memberID, prewarmed](const platform::CancellationToken& cancellation) {
                if (prewarmed) {
                    // The early preparation has its own token. Without passing the cancellation
                    // on, an unpairing would stop this job but leave that one running.
                    cancellation.onCancel([early = prewarmed->cancellation] { early.cancel(); });
                    try {
                        // Blocks this worker, not the main actor, until the early preparation has
                        // finished.
                        return prewarmed->task.get();
                    } catch (const std::exception&) {
                        // A failed early preparation is replaced by a fresh one.
                    }
                }
                // Reached without a fresh prewarmed share or after its failure. An error thrown
                // here goes to fail().
                return prepareShare(*service, memberID, cancellation);
            },
            [memberID](const SharePreparation& preparation, const PreparedCloudShare& share) {
                preparation.prepared(memberID, share);
            });
    }

    void prepared(const std::string& memberID, const PreparedCloudShare& share) const {
        // With the 30-second limit, a share arriving after 35 seconds finds its ID already cleared
        // and is dropped, so it cannot reopen anything the timeout closed.
        if (!isActive()) {
            watchdog.cancel();
            return;
        }
        // Stored before routing, so the participants are kept even when route() finds the letter
        // closed and shows nothing.
        environment.settings.setOutgoingShareParticipantIDs(acceptedShareParticipantIDs(share.share));
        route(share);
        // Ended before the profile upload, which nothing on screen waits for:
        // a watchdog firing during it would close a letter that has its link,
        // and its end would clear the ID of a preparation started meanwhile.
        end();
        // Read here on the main actor, so the worker gets plain values and does not touch the
        // settings.
        const auto avatar = environment.settings.currentAvatar().get();
        const auto profileTime = environment.settings.currentProfileUpdatedAt().get();
        // Should it fail, the next sync uploads the profile again.
        state.preparationWork.run(
            environment.workers,
            [service = service, memberID, nickname = nickname, avatar,
             profileTime](const platform::CancellationToken&) {
                service->saveMemberProfileForSync(memberID, nickname, avatar, profileTime);
            },
            [] {});
    }

    // Chooses where the share goes: the panel if no letter was opened, nowhere if the letter has
    // been closed, the panel by way of the letter's dismissal if its link is unusable, and
    // otherwise into the letter.
    void route(const PreparedCloudShare& share) const {
        if (!letterID) {
            recordPairingStarted(environment);
            presentSharingPanel(state, share);
            return;
        }
        if (!showsLetter(state, letterID))
            return;
        if (!hasUsableLink(share, *service)) {
            recordPairingStarted(environment);
            // Set before the draft is cleared: clearing it closes the letter, and the dismissal
            // looks for the share in this cell.
            state.pendingAppleSharingShare.set(share);
            state.inviteDraft.set(std::nullopt);
            return;
        }
        auto letter = *state.inviteDraft.get();
        letter.preparedShare = share;
        state.inviteDraft.set(letter);
        // An invite-only share gets this far just when access requests are available, so the
        // partner's answer will come in as a request and the inbox is refreshed.
        if (share.share.share().publicPermission() == ShareParticipantPermission::none)
            refreshInboxOnWorkers(environment.inbox, service, environment.settings, environment.workers);
    }

    void fail(const std::exception_ptr& failure) const {
        // After a timeout the user has already seen an error, and a newer preparation may be
        // running; a late failure must disturb neither.
        if (!isActive()) {
            watchdog.cancel();
            return;
        }
        if (showsLetter(state, letterID))
            state.inviteDraft.set(std::nullopt);
        const std::string message = withException(failure, [this](const std::exception& error) {
            return userMessageForCloudKitError(
                error, resolveAppLanguage(environment.defaults, environment.preferredLanguages));
        });
        state.errorMessage.set(message);
        // Keeps the exception beside the shown text, so the pairing report can still get at the
        // cause.
        state.pairingShareFailure.set(PairingShareFailure{message, failure});
        end();
    }
};

} // namespace

void startPairing(const SettingsTabPairingState& state, const SettingsTabPairingEnvironment& environment,
                  bool opensSharedPeople) {
    // Comes before the error line is cleared, so a refused tap leaves the current message
    // standing.
    if (state.isPreparingShare.get() || state.isStoppingShare.get() || state.isDeletingICloudData.get())
        return;
    state.errorMessage.set(std::nullopt);
    auto service = environment.cloudService();
    // A nickname of spaces alone counts as empty and stops here, before any flag is set. Otherwise
    // the trimmed form is written back: " Mia " becomes "Mia".
    const std::string nickname = platform::text::trimmed(environment.settings.currentDisplayName().get());
    if (nickname.empty()) {
        state.errorMessage.set(environment.settings.appLanguage().get() == AppLanguage::chinese
                                   ? "配对前请先填写我的昵称。"
                                   : "Enter your nickname before pairing.");
        return;
    }
    environment.settings.setCurrentDisplayName(nickname);

    SharePreparation preparation{
        state,        environment, std::move(service),           platform::makeUuidString(),
        std::nullopt, nickname,    platform::CancellationToken{}};
    state.activeSharePreparationID.set(preparation.id);
    state.isPreparingShare.set(true);
    if (!opensSharedPeople) {
        const PairingInviteDraft letter{platform::makeUuidString(),
                                        SettingsTabView::pairingStatus(environment.settings) ==
                                            PairingStatus::waitingForYouToShare,
                                        std::nullopt};
        // Must be set before the timer is posted and start() is called, as both copy it; a copy
        // without the ID could not fill or close the letter.
        preparation.letterID = letter.id;
        state.inviteDraft.set(letter);
    }
    // The limit runs from the tap, so it covers fetching the member ID and preparing the share
    // together.
    environment.actor.postAfter(
        sharePreparationTimeoutSeconds,
        [state, watchdog = preparation.watchdog, id = preparation.id, letterID = preparation.letterID] {
            if (!watchdog.isCancelled())
                handleSharePreparationTimeout(state, id, letterID);
        });
    // Cleared before start(), so a failure of the new preparation cannot be wiped. A tap refused
    // for its nickname keeps the earlier failure for the report.
    state.pairingShareFailure.set(std::nullopt);
    state.pairingReportState.set(PairingReportState::idle);
    preparation.start();
}

void handleSharePreparationTimeout(const SettingsTabPairingState& state, const std::string& preparationID,
                                   const std::optional<std::string>& letterID) {
    // A second guard beside the token: a timer from an earlier preparation must not end the one
    // now active.
    if (state.activeSharePreparationID.get() != preparationID)
        return;
    state.errorMessage.set(std::string(CloudKitSharingError::operationTimedOut("share preparation").what()));
    state.isPreparingShare.set(false);
    state.activeSharePreparationID.set(std::nullopt);
    if (showsLetter(state, letterID))
        state.inviteDraft.set(std::nullopt);
}

void presentSharingPanel(const SettingsTabPairingState& state, const PreparedCloudShare& share) {
    // An invite-only share with one accepted participant goes to the panel; with none accepted it
    // goes to the notice. A share with public access goes to the panel either way.
    if (share.share.share().publicPermission() != ShareParticipantPermission::none ||
        !acceptedShareParticipantIDs(share.share).empty())
        state.preparedShare.set(share);
    else
        state.inviteOnlyNoticeShare.set(share);
}

void presentPendingAppleSharing(const SettingsTabPairingState& state) {
    const auto pending = state.pendingAppleSharingShare.get();
    if (!pending)
        return;
    // Emptied before presenting, so a later dismissal does not bring up the same share again.
    state.pendingAppleSharingShare.set(std::nullopt);
    presentSharingPanel(state, *pending);
}

void recordInviteSent(const SettingsTabPairingEnvironment& environment, const PairingInviteDraft& letter) {
    recordPairingStarted(environment);
    // Remembers which owner was answered, so the record belongs to that partner and not to pairing
    // in general.
    if (letter.isSendingBack)
        environment.settings.setSentInviteBackToOwnerID(environment.settings.partnerShareOwnerID().get());
}

void useAppleSharingSheet(const SettingsTabPairingState& state,
                          const SettingsTabPairingEnvironment& environment,
                          const PairingInviteDraft& letter) {
    recordPairingStarted(environment);
    // If the letter has no share yet, this stores an empty value and the dismissal presents
    // nothing.
    state.pendingAppleSharingShare.set(letter.preparedShare);
}

void checkCloudKitStatus(const SettingsTabPairingState& state,
                         const SettingsTabPairingEnvironment& environment) {
    state.errorMessage.set(std::nullopt);
    state.cloudKitDiagnosticMessage.set(std::nullopt);
    auto service = environment.cloudService();
    state.isCheckingCloudKitAccount.set(true);
    // Started on the workers directly, not through preparationWork, so the check is not counted
    // among the preparations' work.
    environment.workers.start(
        [service](const platform::CancellationToken&) { return accountDiagnostic(*service); },
        [state, environment](const CloudKitAccountDiagnostic& diagnostic) {
            state.cloudKitDiagnosticMessage.set(cloudKitDiagnosticText(environment.settings, diagnostic));
            if (diagnostic.accountStatus != "available")
                state.errorMessage.set(
                    KovaltStrings{environment.settings.appLanguage().get()}.cloudKitAccountStatus(
                        diagnostic.accountStatus));
            state.isCheckingCloudKitAccount.set(false);
        });
}

std::string cloudKitDiagnosticText(const SettingsStore& settings,
                                   const CloudKitAccountDiagnostic& diagnostic) {
    const auto shown = [](const std::optional<std::string>& id) {
        const auto trimmed = platform::text::trimmedOrNil(id);
        // Cuts by visible characters, so none is split: "owner-1234567890" becomes "owner-123456".
        // A blank or absent ID reads "none".
        return trimmed ? platform::text::prefixGraphemes(*trimmed, 12) : std::string("none");
    };
    return "Member ID: " + shown(settings.currentMemberID().get()) +
           "\nPartner Owner ID: " + shown(settings.partnerShareOwnerID().get()) + "\n\n" + diagnostic.text();
}

} // namespace tandri::SettingsTabPairing
