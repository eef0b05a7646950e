#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/State.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sync/SyncGate.h"
#include "Tandri/Views/Settings/SettingsTabPairing.h"

#include <functional>

namespace tandri {

// What an unpairing works with besides the pairing actions' environment; all outlive the tab.
struct SettingsUnpairingEnvironment {
    SettingsTabPairingEnvironment pairing;
    SyncGate& gate;
    platform::persistence::ModelContext& context;
};

// Ending the pairing from the Us tab, on the main actor.
namespace SettingsUnpairing {

// Stops sharing the own zone, removes the former partner's records from it,
// leaves the partner's zone and forgets the pairing locally. Holds the sync
// gate for the whole run (waiting for a running sync, never cancelling it)
// and first waits for a share preparation that could save its share after
// sharing stopped. A run while `isStoppingShare` is set changes nothing.
void unpair(const SettingsTabPairingState& state, const platform::ui::State<bool>& isStoppingShare,
            const SettingsUnpairingEnvironment& environment);

// The destructive row at the bottom of the tab: asks for confirmation only.
platform::ui::Node unpairButton(AppLanguage language, const platform::ui::State<bool>& isStoppingShare,
                                const platform::ui::State<bool>& showStopSharingConfirmation);
// The confirmation; `confirm` starts the run without waiting for it.
platform::ui::Presentation unpairAlert(AppLanguage language,
                                       const platform::ui::State<bool>& showStopSharingConfirmation,
                                       std::function<void()> confirm);

// Forgets the pairing on this device alone: the partner's local data, the
// prepared share, the diagnostic and the settings' pairing.
void clearLocalPairing(const SettingsTabPairingState& state, SettingsStore& settings,
                       platform::persistence::ModelContext& context);

} // namespace SettingsUnpairing
} // namespace tandri
