#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/CloudKit/Network/EnrolmentLink.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tandri {

// The cloud server an account's device enrolled with: its origin, the key
// it must present (none for a certificate from a public authority) and the
// token the device calls with.
struct NetworkCloudAccount {
    std::string server;
    std::optional<std::string> publicKeyPin;
    std::string token;
};

// The account's cloud user and device. They live outside the data folder, so
// deleting that folder is a reinstall on the same account, not a new person.
// Without a server they are a user of the local cloud file.
struct AccountIdentity {
    std::string userRecordName;
    std::string deviceID;
    std::optional<NetworkCloudAccount> network;

    platform::cloudkit::DeviceSession session() const { return {userRecordName, deviceID}; }
};

// A stored identity that cannot be read; it is left in place, never replaced.
class AccountIdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/tandri/NAME/cloud-account.json (else under ~/.config).
std::filesystem::path accountIdentityFile(const std::string& account);

// The stored identity, none when there is no file yet.
std::optional<AccountIdentity> storedAccountIdentity(const std::filesystem::path& file);

// The stored identity; at the first start a new user named after the account
// (e-mail NAME@localhost) is put into the cloud with a new device of its own,
// and both are stored.
AccountIdentity loadOrCreateAccountIdentity(const std::filesystem::path& file, const std::string& account,
                                            platform::cloudkit::LocalCloud& cloud);

// Enrols the account's device with the link's server and stores what it
// answers, readable by the owner only. The account becomes that server's
// user, as after signing in to another account: an identity of the local
// cloud file is kept in the file beside it, and the cloud file keeps all
// it held. Thrown: CloudError when the server refuses or cannot be reached.
AccountIdentity enrolAccountIdentity(const std::filesystem::path& file,
                                     const platform::cloudkit::EnrolmentLink& link);

} // namespace tandri
