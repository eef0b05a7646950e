#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tandri {

// The account's cloud user and device. They live outside the data folder, so
// deleting that folder is a reinstall on the same account, not a new person.
struct AccountIdentity {
    std::string userRecordName;
    std::string deviceID;

    platform::cloudkit::DeviceSession session() const { return {userRecordName, deviceID}; }
};

// A stored identity that cannot be read; it is left in place, never replaced.
class AccountIdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/tandri/NAME/cloud-account.json (else under ~/.config).
std::filesystem::path accountIdentityFile(const std::string& account);

// The stored identity; at the first start a new user named after the account
// (e-mail NAME@localhost) is put into the cloud with a new device of its own,
// and both are stored.
AccountIdentity loadOrCreateAccountIdentity(const std::filesystem::path& file, const std::string& account,
                                            platform::cloudkit::LocalCloud& cloud);

} // namespace tandri
