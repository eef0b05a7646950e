#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sync/SyncEnvironment.h"

namespace tandri {

// The screens' one way to ask for a foreground sync (pull to refresh, an
// event detail opened after a while, a completed pairing step). Refused at
// once while a sync is in progress or the gate is held; otherwise it returns
// only when the run has ended, its outcome left in the settings. The run is
// not the screen's: nothing the screen does cancels it. Main thread only.
void requestSync(const SyncEnvironment& environment, SettingsStore& settings,
                 platform::persistence::ModelContext& context);

} // namespace tandri
