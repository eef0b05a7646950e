#pragma once

#include "Tandri/Views/Settings/SettingsTabPairingState.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"

namespace tandri {

// The Us tab's deletion of the own data in iCloud and here, on the main
// actor: the prewarmed and the tab's running share preparations are
// cancelled and waited for, then the one deletion the fresh-device question
// also runs does the rest under the sync gate. The outcome, "iCloud data
// deleted." or the failure, goes to the tab's message line. A run while one
// is under way changes nothing.
void deleteICloudData(const SettingsTabPairingState& state, const SettingsUnpairingEnvironment& environment);

} // namespace tandri
