#pragma once

#include "Platform/CloudKit/Network/CloudWireService.h"
#include "Platform/CloudKit/Service/CloudAccounts.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::cloudkit {

// The devices of tokens seen good, by the tokens' hashes, so a call learns
// its device without a transaction of its own. Whether a token still lets
// its device in is not for this to say: each call's own transaction checks
// the token again, so a device removed is refused on its next call.
class KnownDevices {
public:
    KnownDevices(std::shared_ptr<CloudAccounts> accounts, std::size_t capacity)
        : accounts_(std::move(accounts)), capacity_(capacity) {}

    // None for a token the cloud has never given or no longer holds.
    std::optional<AuthenticatedDevice> deviceFor(const std::string& token);

private:
    std::shared_ptr<CloudAccounts> accounts_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::string, AuthenticatedDevice> devices_;
};

} // namespace platform::cloudkit
