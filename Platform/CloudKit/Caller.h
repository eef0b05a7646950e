#pragma once

#include <optional>
#include <string>

namespace platform::cloudkit {

// Who makes a call: one device, signed in as one user (or signed out).
struct Caller {
    std::string containerIdentifier;
    std::optional<std::string> userRecordName;
    std::string deviceID;
};

} // namespace platform::cloudkit
