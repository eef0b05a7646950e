/*
 * Keeps the operator's users and lets their devices in. Adding a user or asking for a new code
 * mints an enrolment code; enrolling trades that code for a device token, and authenticating looks
 * a presented token up by its hash. The store receives only hashes of codes and tokens, so a lost
 * one cannot be looked up and has to be replaced. Checks against the store run in the same
 * transaction as the writes that depend on them.
 */
#include "Platform/CloudKit/Service/CloudAccounts.h"

#include "Platform/CloudKit/Server/SecureRandom.h"
#include "Platform/Foundation/Sha256.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>

namespace platform::cloudkit {

namespace {
// Each byte becomes two hex digits, so a code or token is 64 characters long.
constexpr std::size_t secretBytes = 32;

// Takes 1 to 64 ASCII characters, whatever the locale: "ann.b-2" passes, "ann b" fails on the
// space.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
}

// A secret as the link or the device sends it: exactly the hex digits minted.
bool isSecretShaped(const std::string& secret) {
    // Upper-case digits are refused, since the hash is taken over the text as it stands. Checking
    // the shape first spares a store transaction for input that cannot match.
    return secret.size() == 2 * secretBytes && std::all_of(secret.begin(), secret.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// An account without a nickname yields none, which equals no name, so userNamed cannot find it.
std::optional<std::string> operatorName(const UserAccount& account) {
    if (account.nameComponents && account.nameComponents->nickname)
        return account.nameComponents->nickname;
    return std::nullopt;
}
} // namespace

CloudAccounts::CloudAccounts(std::shared_ptr<CloudStore> store, std::shared_ptr<Clock> clock)
    : store_(std::move(store)), clock_(std::move(clock)) {}

std::optional<UserAccount> CloudAccounts::userNamed(CloudStoreTransaction& store, const std::string& name) {
    for (auto& account : store.users())
        if (operatorName(account) == name)
            return account;
    return std::nullopt;
}

// Earlier codes are removed before the new one is stored; the other way round the new code would
// go with them. The plain code exists only in the returned string.
std::string CloudAccounts::mintCode(CloudStoreTransaction& store, const std::string& userRecordName) {
    std::string code = secureRandomHex(secretBytes);
    store.removeEnrolmentCodes(userRecordName);
    store.putEnrolmentCode(sha256Hex(code),
                           EnrolmentCode{userRecordName, clock_->now().addingSeconds(codeLifetimeSeconds)});
    return code;
}

std::string CloudAccounts::addUser(const std::string& name, const std::optional<std::string>& emailAddress) {
    if (!isPlainName(name))
        throw CloudAccountsError("a user's name is letters, digits, '.', '-' and '_': " + name);
    std::string code;
    store_->write([&](CloudStoreTransaction& store) {
        if (userNamed(store, name))
            throw CloudAccountsError("there is already a user named " + name);
        UserAccount account;
        account.userRecordName = makeUserRecordName();
        // The operator's name for the user is the nickname; the given name is what partners see.
        account.nameComponents = PersonNameComponents{name, std::nullopt, std::nullopt, name};
        account.emailAddress = emailAddress;
        store.putUser(account);
        code = mintCode(store, account.userRecordName);
    });
    return code;
}

std::string CloudAccounts::newCode(const std::string& name) {
    std::string code;
    store_->write([&](CloudStoreTransaction& store) {
        const auto account = userNamed(store, name);
        if (!account)
            throw CloudAccountsError("there is no user named " + name);
        code = mintCode(store, account->userRecordName);
    });
    return code;
}

std::optional<EnrolledDevice> CloudAccounts::enrol(const std::string& code) {
    if (!isSecretShaped(code))
        return std::nullopt;
    std::optional<EnrolledDevice> enrolled;
    store_->write([&](CloudStoreTransaction& store) {
        const auto found = store.takeEnrolmentCode(sha256Hex(code));
        // The code has already been taken at this point, so an expired one is spent as well. A
        // code still works at the very instant it expires, 86400 seconds after minting.
        if (!found || found->expires < clock_->now() || !store.user(found->userRecordName))
            return;
        // The device ID is made afresh on every enrolment, so a device that enrols twice is listed
        // as two.
        EnrolledDevice device{secureRandomHex(secretBytes), {found->userRecordName, makeUuidString()}};
        store.addDevice(device.device.userRecordName, device.device.deviceID);
        store.putDeviceToken(sha256Hex(device.token),
                             DeviceCredential{device.device.userRecordName, device.device.deviceID});
        enrolled = std::move(device);
    });
    return enrolled;
}

std::optional<AuthenticatedDevice> CloudAccounts::authenticate(const std::string& token) {
    if (!isSecretShaped(token))
        return std::nullopt;
    std::optional<AuthenticatedDevice> device;
    // The hash also travels in the result, so later steps can refer to the token without holding
    // it.
    const std::string hash = sha256Hex(token);
    store_->read([&](CloudStoreTransaction& store) {
        if (const auto credential = store.deviceForToken(hash))
            device = AuthenticatedDevice{credential->userRecordName, credential->deviceID, hash};
    });
    return device;
}

bool CloudAccounts::removeDevice(const std::string& deviceID) {
    bool removed = false;
    store_->write([&](CloudStoreTransaction& store) {
        // The owner is looked up before the tokens go, because afterwards the device would look
        // unknown and the answer would be false.
        removed = store.deviceOwner(deviceID).has_value();
        store.removeDeviceTokens(deviceID);
    });
    return removed;
}

std::vector<CloudUserListing> CloudAccounts::users() {
    std::vector<CloudUserListing> listing;
    store_->read([&](CloudStoreTransaction& store) {
        for (auto& account : store.users()) {
            auto devices = store.devices(account.userRecordName);
            // Braced initialisers run from left to right, so the name is read before the account
            // is moved from. Changing the order of the fields would read an emptied account.
            listing.push_back({operatorName(account).value_or(""), std::move(account), std::move(devices)});
        }
    });
    return listing;
}

} // namespace platform::cloudkit
