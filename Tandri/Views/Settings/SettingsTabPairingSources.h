#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Environment.h"
#include "Tandri/Cloud/KovaltPrewarm.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sharing/PreparedCloudShare.h"

#include <functional>
#include <memory>

namespace tandri {

// What the app hands the Us tab's pairing actions beside the screen
// environment; all outlive the tab. Without it the pairing taps do nothing.
struct SettingsTabPairingSources {
    KovaltPrewarm<PreparedCloudShare>& prewarm;
    platform::UserDefaults& defaults;
    std::function<IncomingShareEnvironment&()> incomingShares; // made on first use
};

inline const platform::ui::EnvironmentKey<std::shared_ptr<const SettingsTabPairingSources>>
    settingsTabPairingSourcesKey{"tandri.settingsTabPairingSources"};

} // namespace tandri
