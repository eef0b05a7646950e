#pragma once

#include <memory>

namespace tandri {

// The background sync runner as the scene delegate sees it; the sync
// implements it and installs its one runner. Main thread only.
class BackgroundSyncScheduling {
public:
    virtual ~BackgroundSyncScheduling() = default;
    // Asks for the next background refresh, where the runner sees reason to.
    virtual void scheduleNext() = 0;

    // None until the sync installs its runner.
    static std::shared_ptr<BackgroundSyncScheduling> shared();
    static void setShared(std::shared_ptr<BackgroundSyncScheduling> runner);
};

} // namespace tandri
