/*
 * Runs the tab's side of deleting the iCloud data: it blocks a second run, prepares the tab's
 * state, and hands the work to the shared deletion with a callback that reports the outcome.
 */
#include "Tandri/Views/Settings/DataRecoveryDeletion.h"

#include "Tandri/App/ExistingICloudDataDecision.h"
#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

void deleteICloudData(const SettingsTabPairingState& state, const SettingsUnpairingEnvironment& environment) {
    if (state.isDeletingICloudData.get())
        return;
    state.errorMessage.set(std::nullopt);
    // Obtained before the flag is raised, so an exception here does not leave the tab marked as
    // deleting.
    auto service = environment.pairing.cloudService();
    state.isDeletingICloudData.set(true);
    SettingsUnpairing::cancelTabSharePreparation(state);
    const auto& pairing = environment.pairing;
    // Waiting for the cancelled preparation is passed in as a step for the deletion to run.
    deleteICloudDataAndForgetPairing(
        ICloudDataDeletion{pairing.settings, environment.context, environment.gate, pairing.prewarm,
                           pairing.actor, pairing.workers},
        std::move(service), [work = state.preparationWork] { work.waitUntilEnded(); },
        [state, pairing](std::exception_ptr failure) {
            // A null pointer means success. An earlier diagnostic is cleared in that case alone
            // and survives a failure.
            if (failure) {
                state.errorMessage.set(SettingsUnpairing::cloudFailureMessage(failure, pairing));
            } else {
                state.cloudKitDiagnosticMessage.set(std::nullopt);
                state.errorMessage.set(pairing.settings.appLanguage().get() == AppLanguage::chinese
                                           ? "iCloud 数据已删除。"
                                           : "iCloud data deleted.");
            }
            state.isDeletingICloudData.set(false);
        });
}

} // namespace tandri
