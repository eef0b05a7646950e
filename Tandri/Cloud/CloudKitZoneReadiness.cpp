/*
 * Keeps a set of container keys behind one mutex, so several threads can ask, mark and reset
 * through the shared instance.
 */
#include "Tandri/Cloud/CloudKitZoneReadiness.h"

namespace tandri {

std::shared_ptr<CloudKitZoneReadiness> CloudKitZoneReadiness::shared() {
    static const auto readiness = std::make_shared<CloudKitZoneReadiness>();
    return readiness;
}

bool CloudKitZoneReadiness::isReady(const std::string& containerKey) const {
    std::lock_guard lock(mutex_);
    return readyContainerIDs_.contains(containerKey);
}

// Marking a key twice changes nothing.
void CloudKitZoneReadiness::markReady(const std::string& containerKey) {
    std::lock_guard lock(mutex_);
    readyContainerIDs_.insert(containerKey);
}

// Resetting a key that was never marked does nothing.
void CloudKitZoneReadiness::reset(const std::string& containerKey) {
    std::lock_guard lock(mutex_);
    readyContainerIDs_.erase(containerKey);
}

} // namespace tandri
