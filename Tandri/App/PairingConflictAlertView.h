#pragma once

#include "Platform/UI/Node.h"
#include "Tandri/App/PairingConflictResolution.h"
#include "Tandri/App/RootViewSyncTriggers.h"
#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

// The replace-pairing and the pairing-conflict alerts on the root view's
// content, each up while the triggers raise it and no resolution runs. The
// view reading them re-renders on the triggers' flags and the resolution's
// isRunning. All outlive the view.
struct PairingConflictAlertView {
    const SettingsStore& settings;
    RootViewSyncTriggers& triggers;
    PairingConflictResolution& resolution;

    platform::ui::Node attach(platform::ui::Node content) const;
};

} // namespace tandri
