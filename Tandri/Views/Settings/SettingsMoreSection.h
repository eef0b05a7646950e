#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"

#include <optional>

namespace tandri {

// "More": the link to the data and recovery page, the version, the update
// row and the ICP filing. The page reads the tab's state each time it is
// drawn; without the unpairing environment its actions do nothing.
platform::ui::Node settingsMoreSection(const KovaltStrings& strings,
                                       const SettingsTabPairingState& pairingState,
                                       const std::optional<SettingsUnpairingEnvironment>& unpairing);

} // namespace tandri
