#include "Tandri/Views/Settings/SettingsUnpairing.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/App/SyncGateWait.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Model/ModelStoreOperations.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/PairingRules.h"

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

// A preparation still running would save its share after sharing stopped;
// the tab's own one is dropped, the prewarmed one is waited for.
void dropTabPreparation(const SettingsTabPairingState& state) {
    if (!state.isPreparingShare.get())
        return;
    state.activeSharePreparationID.set(std::nullopt);
    state.isPreparingShare.set(false);
    state.inviteDraft.set(std::nullopt);
}

CloudOutcome runCloudSteps(CloudKitCoupleSpaceService& service,
                           const std::optional<KovaltPrewarm<PreparedCloudShare>::Pending>& prewarmed,
                           const std::string& memberID, const std::vector<std::string>& zoneOwners) {
    if (prewarmed)
        prewarmed->task.wait();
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

std::string cloudMessage(const std::exception_ptr& failure,
                         const SettingsTabPairingEnvironment& environment) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userMessageForCloudKitError(
            error, resolveAppLanguage(environment.defaults, environment.preferredLanguages));
    }
}

} // namespace

void unpair(const SettingsTabPairingState& state, const platform::ui::State<bool>& isStoppingShare,
            const SettingsUnpairingEnvironment& environment) {
    if (isStoppingShare.get())
        return;
    state.errorMessage.set(std::nullopt);
    auto service = environment.pairing.cloudService();
    isStoppingShare.set(true);
    auto prewarmed = environment.pairing.prewarm.take();
    dropTabPreparation(state);
    whenSyncGateFree(
        environment.gate, environment.pairing.actor,
        [state, isStoppingShare, environment, service, prewarmed](SyncGate::Hold hold) {
            const auto gateHold = shareHold(std::move(hold));
            const std::string memberID = environment.pairing.settings.currentMemberID().get();
            const auto zoneOwners =
                acceptedZoneOwners(environment.pairing.settings.partnerShareOwnerID().get());
            environment.pairing.runner([state, isStoppingShare, environment, service, prewarmed, gateHold,
                                        memberID, zoneOwners] {
                const auto outcome = runCloudSteps(*service, prewarmed, memberID, zoneOwners);
                environment.pairing.actor.post([state, isStoppingShare, environment, gateHold, outcome] {
                    if (outcome.stopFailure) {
                        state.errorMessage.set(cloudMessage(outcome.stopFailure, environment.pairing));
                    } else {
                        clearLocalPairing(state, environment.pairing.settings, environment.context);
                        if (outcome.cleanUpFailure)
                            state.errorMessage.set(cloudMessage(outcome.cleanUpFailure, environment.pairing));
                    }
                    isStoppingShare.set(false);
                    gateHold->reset();
                });
            });
        });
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
