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

// How the cloud part of a run ended: a failed stop keeps the pairing; a
// clean-up failure after it is only reported.
struct CloudOutcome {
    std::exception_ptr stopFailure;
    std::exception_ptr cleanUpFailure;
};

std::vector<std::string> acceptedZoneOwners(const std::optional<std::string>& partnerShareOwnerID) {
    if (!partnerShareOwnerID)
        return {};
    auto owner = platform::text::trimmed(*partnerShareOwnerID);
    if (owner.empty())
        return {};
    return {std::move(owner)};
}

// A preparation still running would save its share after sharing stopped.
CloudOutcome runCloudSteps(CloudKitCoupleSpaceService& service,
                           const std::optional<KovaltPrewarm<PreparedCloudShare>::Pending>& prewarmed,
                           const SharePreparationWork& tabPreparations, const std::string& memberID,
                           const std::vector<std::string>& zoneOwners) {
    if (prewarmed)
        prewarmed->task.wait();
    tabPreparations.waitUntilEnded();
    CloudOutcome outcome;
    try {
        service.stopSharing(memberID);
    } catch (const std::exception&) {
        outcome.stopFailure = std::current_exception();
        return outcome;
    }
    try {
        service.purgeExPartnerRecordsFromPrivateZone(memberID);
    } catch (const std::exception&) {
        outcome.cleanUpFailure = std::current_exception();
    }
    try {
        service.deleteAcceptedSharedZones(zoneOwners);
    } catch (const std::exception&) {
        if (!outcome.cleanUpFailure)
            outcome.cleanUpFailure = std::current_exception();
    }
    return outcome;
}

} // namespace

void cancelTabSharePreparation(const SettingsTabPairingState& state) {
    state.preparationWork.cancel();
    if (!state.isPreparingShare.get())
        return;
    state.activeSharePreparationID.set(std::nullopt);
    state.isPreparingShare.set(false);
    state.inviteDraft.set(std::nullopt);
}

std::string cloudFailureMessage(const std::exception_ptr& failure,
                                const SettingsTabPairingEnvironment& environment) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userMessageForCloudKitError(
            error, resolveAppLanguage(environment.defaults, environment.preferredLanguages));
    }
}

void unpair(const SettingsTabPairingState& state, const platform::ui::State<bool>& isStoppingShare,
            const SettingsUnpairingEnvironment& environment) {
    if (isStoppingShare.get())
        return;
    state.errorMessage.set(std::nullopt);
    auto service = environment.pairing.cloudService();
    isStoppingShare.set(true);
    auto prewarmed = environment.pairing.prewarm.cancel();
    cancelTabSharePreparation(state);
    whenSyncGateFree(
        environment.gate, environment.pairing.actor,
        [state, isStoppingShare, environment, service, prewarmed](SyncGate::Hold hold) {
            const auto gateHold = shareHold(std::move(hold));
            const std::string memberID = environment.pairing.settings.currentMemberID().get();
            const auto zoneOwners =
                acceptedZoneOwners(environment.pairing.settings.partnerShareOwnerID().get());
            environment.pairing.runner([state, isStoppingShare, environment, service, prewarmed, gateHold,
                                        memberID, zoneOwners] {
                const auto outcome =
                    runCloudSteps(*service, prewarmed, state.preparationWork, memberID, zoneOwners);
                environment.pairing.actor.post([state, isStoppingShare, environment, gateHold, outcome] {
                    if (outcome.stopFailure) {
                        state.errorMessage.set(cloudFailureMessage(outcome.stopFailure, environment.pairing));
                    } else {
                        clearLocalPairing(state, environment.pairing.settings, environment.context);
                        if (outcome.cleanUpFailure)
                            state.errorMessage.set(
                                cloudFailureMessage(outcome.cleanUpFailure, environment.pairing));
                    }
                    isStoppingShare.set(false);
                    gateHold->reset();
                });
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

void clearLocalPairing(const SettingsTabPairingState& state, SettingsStore& settings,
                       platform::persistence::ModelContext& context) {
    const auto aliases = PairingRules::partnerMemberIDAliases(settings.partnerShareOwnerID().get());
    std::optional<std::string> purgeFailure;
    try {
        purgeLocalMemberData(std::unordered_set<std::string>(aliases.begin(), aliases.end()), context);
    } catch (const std::exception& error) {
        purgeFailure = error.what();
    }
    state.preparedShare.set(std::nullopt);
    state.cloudKitDiagnosticMessage.set(std::nullopt);
    settings.clearPairing();
    state.errorMessage.set(purgeFailure                                           ? *purgeFailure
                           : settings.appLanguage().get() == AppLanguage::chinese ? "已解除配对。"
                                                                                  : "Unpaired.");
}

} // namespace tandri::SettingsUnpairing
