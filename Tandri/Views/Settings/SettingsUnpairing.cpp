/*
 * Ends a pairing: it stops the cloud share, cleans up the partner's records and then forgets the
 * pairing on this device. The button only raises the confirmation flag; the alert's confirm action
 * leads to `unpair`, which cancels share preparations, waits for the sync gate and runs the cloud
 * steps on a worker. The completion either clears the local pairing or leaves it and shows the
 * failure. The gate is held from before the cloud steps until the local state is settled, and
 * `isStoppingShare` covers the whole run, including the wait.
 */
#include "Tandri/Views/Settings/SettingsUnpairing.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/Views.h"
#include "Tandri/App/SyncGateWait.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Model/ModelStoreOperations.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Views/Pairing/TextPairs.h"

#include <exception>
#include <unordered_set>
#include <vector>

namespace tandri::SettingsUnpairing {

namespace {

// Gives no owner or one: a missing or blank ID yields an empty list, and " A " yields just "A".
std::vector<std::string> acceptedZoneOwners(const std::optional<std::string>& partnerShareOwnerID) {
    if (!partnerShareOwnerID)
        return {};
    auto owner = platform::text::trimmed(*partnerShareOwnerID);
    if (owner.empty())
        return {};
    return {std::move(owner)};
}

// A preparation still running would save its share after sharing stopped.
// Throws when sharing did not stop, which keeps the pairing; a clean-up
// failure after that is handed back, only to be reported.
std::exception_ptr runCloudSteps(CloudKitCoupleSpaceService& service,
                                 const std::optional<KovaltPrewarm<PreparedCloudShare>::Pending>& prewarmed,
                                 const SharePreparationWork& tabPreparations, const std::string& memberID,
                                 const std::vector<std::string>& zoneOwners) {
    // Cancelling doesn't mean the work has ended, so both kinds of preparation are waited for
    // here, on the worker, before sharing is stopped.
    if (prewarmed)
        prewarmed->task.wait();
    tabPreparations.waitUntilEnded();
    service.stopSharing(memberID);
    // Each clean-up failure is caught separately, so the accepted zones are still dealt with when
    // the purge fails. If both fail, only the purge failure is handed back.
    const auto purgeFailure = failureOf([&] { service.purgeExPartnerRecordsFromPrivateZone(memberID); });
    const auto leaveFailure = failureOf([&] { service.deleteAcceptedSharedZones(zoneOwners); });
    return purgeFailure ? purgeFailure : leaveFailure;
}

} // namespace

// The running work is cancelled in any case, but the cells are reset only while a preparation is
// marked as running. A letter that is already finished therefore stays open when nothing is being
// prepared.
void cancelTabSharePreparation(const SettingsTabPairingState& state) {
    state.preparationWork.cancel();
    if (!state.isPreparingShare.get())
        return;
    state.activeSharePreparationID.set(std::nullopt);
    state.isPreparingShare.set(false);
    state.inviteDraft.set(std::nullopt);
}

// The language is resolved from the defaults at the time of the failure, not taken from the render
// that started the run.
std::string cloudFailureMessage(const std::exception_ptr& failure,
                                const SettingsTabPairingEnvironment& environment) {
    return withException(failure, [&environment](const std::exception& error) {
        return userMessageForCloudKitError(
            error, resolveAppLanguage(environment.defaults, environment.preferredLanguages));
    });
}

void unpair(const SettingsTabPairingState& state, const platform::ui::State<bool>& isStoppingShare,
            const SettingsUnpairingEnvironment& environment) {
    // A second call during a run returns here, before it can clear the error line or queue for the
    // gate again.
    if (isStoppingShare.get())
        return;
    state.errorMessage.set(std::nullopt);
    // Fetched before the flag goes up, so an exception from this call wouldn't leave the button
    // disabled.
    auto service = environment.pairing.cloudService();
    isStoppingShare.set(true);
    // The cancelled preparation is kept because the worker still has to wait for its end.
    auto prewarmed = environment.pairing.prewarm.cancel();
    cancelTabSharePreparation(state);
    whenSyncGateFree(
        environment.gate, environment.pairing.actor,
        [state, isStoppingShare, environment, service, prewarmed](SyncGate::Hold hold) {
            // The hold is shared so that the completion can keep it after this callback returns;
            // letting it go here would allow a sync in the middle of the cloud steps.
            const auto gateHold = shareHold(std::move(hold));
            // The IDs are read only once the gate is free, so they reflect what a sync that ran
            // until then left behind. The worker gets copies and doesn't touch the settings.
            const std::string memberID = environment.pairing.settings.currentMemberID().get();
            const auto zoneOwners =
                acceptedZoneOwners(environment.pairing.settings.partnerShareOwnerID().get());
            environment.pairing.workers.start(
                [service, prewarmed, preparations = state.preparationWork, memberID,
                 zoneOwners](const platform::CancellationToken&) {
                    return runCloudSteps(*service, prewarmed, preparations, memberID, zoneOwners);
                },
                [state, isStoppingShare, environment, gateHold](CallResult<std::exception_ptr> stopped) {
                    // An error means sharing wasn't stopped, so the local pairing stays and the
                    // user can try again. A value means it was stopped, even when it carries a
                    // clean-up failure.
                    if (!stopped) {
                        state.errorMessage.set(cloudFailureMessage(stopped.error(), environment.pairing));
                    } else {
                        // Must come before the failure is set: `clearLocalPairing` writes its own
                        // closing message to the same cell and would overwrite it.
                        clearLocalPairing(state, environment.pairing.settings, environment.context);
                        if (stopped.value())
                            state.errorMessage.set(cloudFailureMessage(stopped.value(), environment.pairing));
                    }
                    // Reached on success and on failure alike, so neither the button nor the gate
                    // stays blocked.
                    isStoppingShare.set(false);
                    gateHold->reset();
                });
        });
}

platform::ui::Node unpairButton(AppLanguage language, const platform::ui::State<bool>& isStoppingShare,
                                const platform::ui::State<bool>& showStopSharingConfirmation) {
    const TextPairs t{language == AppLanguage::chinese};
    return platform::ui::button(
               t("Unpair", "解除配对"),
               [showStopSharingConfirmation] { showStopSharingConfirmation.set(true); },
               platform::ui::ButtonRole::destructive)
        .maxWidth()
        .disabledIf(isStoppingShare.get());
}

platform::ui::Presentation unpairAlert(AppLanguage language,
                                       const platform::ui::State<bool>& showStopSharingConfirmation,
                                       std::function<void()> confirm) {
    const TextPairs t{language == AppLanguage::chinese};
    std::vector<platform::ui::AlertButton> buttons{
        {t("Unpair", "解除配对"), platform::ui::ButtonRole::destructive, std::move(confirm)},
        {t("Cancel", "取消"), platform::ui::ButtonRole::cancel, {}}};
    return platform::ui::alert(
        t("Unpair?", "解除配对？"), showStopSharingConfirmation.binding(), std::move(buttons),
        t("You'll stop seeing each other's calendars. Your own Tandri data stays in your "
          "iCloud, so you can pair again later, with them or someone else.",
          "你们将互相看不到日程。你自己的 Tandri 数据仍留在你的 iCloud "
          "里，之后可以重新配对，和 TA 或其他人都行。"));
}

// Also called when the sharing panel reports that sharing ended, so it does only local work and
// leaves the share in the cloud alone.
void clearLocalPairing(const SettingsTabPairingState& state, SettingsStore& settings,
                       platform::persistence::ModelContext& context) {
    // The aliases come from the partner's stored owner ID, so they must be worked out before
    // `clearPairing` forgets the pairing.
    const auto aliases = PairingRules::partnerMemberIDAliases(settings.partnerShareOwnerID().get());
    std::optional<std::string> purgeFailure;
    try {
        // A failed purge doesn't stop the unpairing: its text is kept for the error line and the
        // steps below still run.
        purgeLocalMemberData(std::unordered_set<std::string>(aliases.begin(), aliases.end()), context);
    } catch (const std::exception& error) {
        purgeFailure = error.what();
    }
    // An emptied cell also closes the sharing panel, which is bound to it.
    state.preparedShare.set(std::nullopt);
    state.cloudKitDiagnosticMessage.set(std::nullopt);
    settings.clearPairing();
    // The error line doubles as the confirmation: it shows the purge failure if there was one,
    // otherwise the notice in the app's language.
    state.errorMessage.set(purgeFailure                                           ? *purgeFailure
                           : settings.appLanguage().get() == AppLanguage::chinese ? "已解除配对。"
                                                                                  : "Unpaired.");
}

} // namespace tandri::SettingsUnpairing
