/*
 * Keeps the shared runner in a function-local static that starts out null; shared() hands out a
 * further owner of it and setShared() replaces it.
 */
#include "Tandri/Sharing/BackgroundSyncScheduling.h"

#include <utility>

namespace tandri {

namespace {

std::shared_ptr<BackgroundSyncScheduling>& sharedRunner() {
    static std::shared_ptr<BackgroundSyncScheduling> runner;
    return runner;
}

} // namespace

std::shared_ptr<BackgroundSyncScheduling> BackgroundSyncScheduling::shared() {
    return sharedRunner();
}

void BackgroundSyncScheduling::setShared(std::shared_ptr<BackgroundSyncScheduling> runner) {
    sharedRunner() = std::move(runner);
}

} // namespace tandri
