#pragma once

#include "Platform/CloudKit/Network/CloudWireService.h"
#include "Platform/CloudKit/Server/CloudStore.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Clock.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::cloudkit {

// What an operator's command cannot do, said in words for the operator.
class CloudAccountsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A device just enrolled: its token is shown once, to that device, and kept only hashed.
struct EnrolledDevice {
    std::string token;
    AuthenticatedDevice device;
};

struct CloudUserListing {
    std::string name;
    UserAccount account;
    std::vector<std::string> devices;
};

// The server's users by the names the operator gives them, the links that
// enrol their devices and the tokens those devices call with. Codes and
// tokens are 256 random bits, stored as their SHA-256 only.
class CloudAccounts {
public:
    static constexpr double codeLifetimeSeconds = 24 * 3600;

    CloudAccounts(std::shared_ptr<CloudStore> store, std::shared_ptr<Clock> clock);

    // A new user and the code of its first link. Thrown: CloudAccountsError
    // for a name in use or not made of letters, digits, ".", "-" and "_".
    std::string addUser(const std::string& name, const std::optional<std::string>& emailAddress);
    // A new code for the user; the user's earlier codes stop working.
    std::string newCode(const std::string& name);
    // The code is used up whether or not it was still good; none for a code
    // unknown, used or expired.
    std::optional<EnrolledDevice> enrol(const std::string& code);
    std::optional<AuthenticatedDevice> authenticate(const std::string& token);
    // False when no device of that identifier holds a token.
    bool removeDevice(const std::string& deviceID);
    std::vector<CloudUserListing> users();

private:
    std::optional<UserAccount> userNamed(CloudStoreTransaction& store, const std::string& name);
    std::string mintCode(CloudStoreTransaction& store, const std::string& userRecordName);

    std::shared_ptr<CloudStore> store_;
    std::shared_ptr<Clock> clock_;
};

} // namespace platform::cloudkit
