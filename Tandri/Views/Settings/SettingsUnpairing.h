#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/State.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sync/SyncGate.h"
#include "Tandri/Views/Settings/SettingsTabPairing.h"

#include <exception>
#include <functional>
#include <string>

namespace tandri {

// What an unpairing or a deletion of the iCloud data works with besides the
// pairing actions' environment; all outlive the tab.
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
// and first cancels and waits for the share preparations that could save
// their share after sharing stopped. A run while `isStoppingShare` is set
// changes nothing.
void unpair(const SettingsTabPairingState& state, const platform::ui::State<bool>& isStoppingShare,
            const SettingsUnpairingEnvironment& environment);

// The destructive row at the bottom of the tab: asks for confirmation only.
platform::ui::Node unpairButton(AppLanguage language, const platform::ui::State<bool>& isStoppingShare,
                                const platform::ui::State<bool>& showStopSharingConfirmation);
// The confirmation; `confirm` starts the run without waiting for it.
platform::ui::Presentation unpairAlert(AppLanguage language,
                                       const platform::ui::State<bool>& showStopSharingConfirmation,
                                       std::function<void()> confirm);

// Marks the tab's running share preparation stale, closes its letter and
// cancels its cloud work.
void cancelTabSharePreparation(const SettingsTabPairingState& state);
// The text for a failed cloud step, in the language of the cloud's error texts.
std::string cloudFailureMessage(const std::exception_ptr& failure,
                                const SettingsTabPairingEnvironment& environment);

// Forgets the pairing on this device alone: the partner's local data, the
// prepared share, the diagnostic and the settings' pairing.
void clearLocalPairing(const SettingsTabPairingState& state, SettingsStore& settings,
                       platform::persistence::ModelContext& context);

} // namespace SettingsUnpairing
} // namespace tandri
