#pragma once

#include "Platform/UI/Environment.h"
#include "Tandri/App/CloudCallWorkers.h"

namespace tandri {

// Where a screen's blocking cloud calls run, so the screen stays live while
// they do: the shell's workers, or a test's that hold the calls.
inline const platform::ui::EnvironmentKey<CloudCallWorkers*> cloudCallWorkersKey{"tandri.cloudCallWorkers",
                                                                                 nullptr};

} // namespace tandri
