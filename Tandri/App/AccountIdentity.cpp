/*
 * Keeps an account's cloud user, device and optional server credentials in one JSON file. A new
 * local user and an enrolment with a server both end in writeIdentity, while stored files come
 * back through readIdentity, which turns a parse error or a missing field into
 * AccountIdentityError. Both ways of making an identity look at the stored file first, so an
 * unreadable one stops them before anything is created, sent or overwritten.
 */
#include "Tandri/App/AccountIdentity.h"

#include "Platform/CloudKit/Network/HttpsCloudTransport.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Uuid.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tandri {

namespace {
// These names are the format on disk. Renaming the user or device key makes stored files
// unreadable, and renaming the server key makes an enrolled account read as a local one.
constexpr const char* userKey = "userRecordName";
constexpr const char* deviceKey = "deviceID";
constexpr const char* serverKey = "server";
constexpr const char* pinKey = "publicKeyPin";
constexpr const char* tokenKey = "token";
// The identity of the local cloud file the account had before it enrolled.
constexpr const char* localCloudKey = "localCloudIdentity";

// The stream raises no error of its own: a file that cannot be opened gives empty text, and
// judging that is left to parse.
platform::json::Json readJson(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return platform::json::parse(text.str());
}

AccountIdentity readIdentity(const std::filesystem::path& file) {
    try {
        const auto json = readJson(file);
        AccountIdentity identity{json.at(userKey).get<std::string>(), json.at(deviceKey).get<std::string>(),
                                 std::nullopt};
        // The server key alone decides whether the account is enrolled. Once it is present the
        // token is required, and its absence throws, while the pin may be missing.
        if (json.contains(serverKey)) {
            NetworkCloudAccount network{json.at(serverKey).get<std::string>(), std::nullopt,
                                        json.at(tokenKey).get<std::string>()};
            if (json.contains(pinKey))
                network.publicKeyPin = json.at(pinKey).get<std::string>();
            identity.network = std::move(network);
        }
        // Well-formed JSON is not enough: a user name without the leading underscore, or an empty
        // device ID, falls through to the same error as a broken file.
        if (identity.userRecordName.starts_with("_") && !identity.deviceID.empty())
            return identity;
    } catch (const std::exception&) {
    }
    throw AccountIdentityError("unreadable account identity: " + file.string());
}

// Written whole, and readable by the owner alone: it may hold the device's token.
void writeIdentity(const std::filesystem::path& file, const platform::json::Json& json) {
    std::filesystem::create_directories(file.parent_path());
    platform::AtomicFile::replace(file.parent_path(), file.filename().string(), json.dump(2) + "\n");
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}
} // namespace

std::filesystem::path accountIdentityFile(const std::string& account) {
    std::filesystem::path base;
    // A relative or empty XDG_CONFIG_HOME is passed over. With HOME=/home/u and account "a" the
    // result is /home/u/.config/tandri/a/cloud-account.json.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = "/tmp";
    return base / "tandri" / account / "cloud-account.json";
}

std::optional<AccountIdentity> storedAccountIdentity(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file))
        return std::nullopt;
    return readIdentity(file);
}

AccountIdentity loadOrCreateAccountIdentity(const std::filesystem::path& file, const std::string& account,
                                            platform::cloudkit::LocalCloud& cloud) {
    if (auto stored = storedAccountIdentity(file))
        return *stored;
    const AccountIdentity identity{platform::cloudkit::makeUserRecordName(), platform::makeUuidString(),
                                   std::nullopt};
    platform::cloudkit::UserAccount user;
    user.userRecordName = identity.userRecordName;
    user.nameComponents = platform::cloudkit::PersonNameComponents{account, {}, {}, {}};
    user.emailAddress = account + "@localhost";
    // The user goes into the cloud before the file is written. If this throws, no file names a
    // user the cloud lacks, and the next start begins again with fresh IDs.
    cloud.putUser(user);
    writeIdentity(file,
                  platform::json::Json{{userKey, identity.userRecordName}, {deviceKey, identity.deviceID}});
    return identity;
}

AccountIdentity enrolAccountIdentity(const std::filesystem::path& file,
                                     const platform::cloudkit::EnrolmentLink& link) {
    const auto previous = storedAccountIdentity(file);
    const auto enrolment = platform::cloudkit::HttpsCloudTransport::enrol(link);
    AccountIdentity identity{enrolment.userRecordName, enrolment.deviceID,
                             NetworkCloudAccount{link.origin(), link.publicKeyPin, enrolment.token}};
    platform::json::Json json{{userKey, identity.userRecordName},
                              {deviceKey, identity.deviceID},
                              {serverKey, identity.network->server},
                              {tokenKey, identity.network->token}};
    if (link.publicKeyPin)
        json[pinKey] = *link.publicKeyPin;
    // The first enrolment saves the local identity under its own key; a later one copies that
    // entry on from the old file. This must happen before writeIdentity replaces the file, or the
    // local user's name would be lost at the second enrolment.
    if (previous && !previous->network)
        json[localCloudKey] = {{userKey, previous->userRecordName}, {deviceKey, previous->deviceID}};
    else if (previous)
        if (const auto earlier = readJson(file); earlier.contains(localCloudKey))
            json[localCloudKey] = earlier.at(localCloudKey);
    writeIdentity(file, json);
    return identity;
}

} // namespace tandri
