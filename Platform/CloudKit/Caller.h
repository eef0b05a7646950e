#pragma once

#include <optional>
#include <string>

namespace platform::cloudkit {

// Who makes a call: one device, signed in as one user (or signed out).
struct Caller {
    std::string containerIdentifier;
    std::optional<std::string> userRecordName;
    std::string deviceID;
    // Over the network, the hash of the device token the call came with: the
    // call's own transaction checks it, so a device removed since is refused.
    std::optional<std::string> credential;
};

} // namespace platform::cloudkit
