#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/State.h"
#include "Tandri/Views/Event/ScreenServices.h"
#include "Tandri/Views/Settings/HistoryScope.h"
#include "Tandri/Views/Settings/SettingsICloudProblemRefresh.h"
#include "Tandri/Views/Settings/SettingsTabPairingSources.h"
#include "Tandri/Views/Settings/SettingsTabState.h"
#include "Tandri/Views/Settings/SettingsUnpairing.h"

#include <functional>
#include <memory>
#include <optional>

namespace tandri {

// What the tab's sheets and alerts work with.
struct SettingsTabSheetsInputs {
    const SettingsTabState& state;
    const SettingsTabPairingState& pairingState;
    const std::optional<SettingsTabPairingEnvironment>& pairing;
    const std::optional<SettingsUnpairingEnvironment>& unpairing;
    std::shared_ptr<const SettingsTabPairingSources> sources;
    const ScreenServices& screen;
    std::shared_ptr<const platform::Calendar> calendar;
    const HistoryScope& scope;
    const SettingsICloudProblemRefresh& iCloudProblemRefresh;
    AppLanguage language;
    std::function<void()> requestSync;
    platform::ui::State<bool> showStopSharingConfirmation;
};

// The sheet `activeSettingsSheet` names: the invite help, an avatar editor,
// the invite link sheet or the history request.
platform::ui::Presentation settingsTabSheet(const SettingsTabSheetsInputs& inputs);

// With the pairing environment, the invite letter, the sharing panel and the
// invite-only notice; then the unpair confirmation, whose run needs the
// unpairing environment.
platform::ui::Node presentingSettingsTabPairingSheets(platform::ui::Node content,
                                                      const SettingsTabSheetsInputs& inputs);

} // namespace tandri
