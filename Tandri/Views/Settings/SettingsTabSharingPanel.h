#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/Persistence/ModelContext.h"
#include "Platform/UI/Node.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Views/Settings/SettingsTabPairingState.h"

#include <memory>

namespace tandri {

class SettingsStore;

// The system sharing panel as the Us tab shows it: up while a share is
// prepared for it, closed by clearing that share.
namespace SettingsTabSharingPanel {

// A saved invite-only share with someone in it, while the partner waits for
// this side's share, is the send-back reaching them.
void recordSavedShare(SettingsStore& settings, const platform::cloudkit::Record& share);

// The panel's failures go to the tab's error line in the page's language;
// stopping sharing forgets the pairing on this device.
platform::ui::Presentation sheet(const SettingsTabPairingState& state,
                                 std::shared_ptr<SettingsStore> settings,
                                 platform::persistence::ModelContext& context, AppLanguage language);

} // namespace SettingsTabSharingPanel
} // namespace tandri
