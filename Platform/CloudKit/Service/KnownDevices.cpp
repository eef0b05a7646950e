#include "Platform/CloudKit/Service/KnownDevices.h"

#include "Platform/Foundation/Sha256.h"

namespace platform::cloudkit {

std::optional<AuthenticatedDevice> KnownDevices::deviceFor(const std::string& token) {
    const std::string hash = sha256Hex(token);
    {
        std::lock_guard lock(mutex_);
        if (const auto known = devices_.find(hash); known != devices_.end())
            return known->second;
    }
    auto device = accounts_->authenticate(token);
    if (device) {
        std::lock_guard lock(mutex_);
        // Full, it starts again: a device it forgot costs its next call one look-up.
        if (devices_.size() >= capacity_)
            devices_.clear();
        devices_.insert_or_assign(hash, *device);
    }
    return device;
}

} // namespace platform::cloudkit
