#pragma once

#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Views/Event/ScreenServices.h"
#include "Tandri/Views/Settings/SettingsSheet.h"
#include "Tandri/Views/Settings/SettingsTabPairing.h"
#include "Tandri/Views/Settings/SettingsTabState.h"

#include <functional>
#include <optional>

namespace tandri {

// A tap that runs the action with the tab's pairing environment; without it
// the tap does nothing.
template <class Action>
std::function<void()> withPairingEnvironment(const std::optional<SettingsTabPairingEnvironment>& pairing,
                                             Action action) {
    if (!pairing)
        return {};
    return [action, pairing = *pairing] { action(pairing); };
}

// What the tab's first section works with.
struct SettingsPairingSectionInputs {
    const SettingsTabState& state;
    const SettingsTabPairingState& pairingState;
    const std::optional<SettingsTabPairingEnvironment>& pairing;
    const ScreenServices& screen;
    std::function<void()> startPairing;
    std::function<void(SettingsSheet)> presentSheet;
    std::function<void()> requestSync;
};

// The tab's first section, on the page itself: the page header, the pairing
// card wired to the tab's pairing actions, the join requests, the error line
// and, under a pairing failure, the report button.
platform::ui::Node settingsPairingSection(platform::ui::ViewContext& context,
                                          const SettingsPairingSectionInputs& inputs);

} // namespace tandri
