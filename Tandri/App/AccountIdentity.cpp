#include "Tandri/App/AccountIdentity.h"

#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Uuid.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tandri {

namespace {
constexpr const char* userKey = "userRecordName";
constexpr const char* deviceKey = "deviceID";

AccountIdentity readIdentity(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    try {
        const auto json = platform::json::parse(text.str());
        AccountIdentity identity{json.at(userKey).get<std::string>(), json.at(deviceKey).get<std::string>()};
        if (identity.userRecordName.starts_with("_") && !identity.deviceID.empty())
            return identity;
    } catch (const std::exception&) {
    }
    throw AccountIdentityError("unreadable account identity: " + file.string());
}
} // namespace

std::filesystem::path accountIdentityFile(const std::string& account) {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = "/tmp";
    return base / "tandri" / account / "cloud-account.json";
}

AccountIdentity loadOrCreateAccountIdentity(const std::filesystem::path& file, const std::string& account,
                                            platform::cloudkit::LocalCloud& cloud) {
    if (std::filesystem::exists(file))
        return readIdentity(file);
    const AccountIdentity identity{platform::cloudkit::makeUserRecordName(), platform::makeUuidString()};
    platform::cloudkit::UserAccount user;
    user.userRecordName = identity.userRecordName;
    user.nameComponents = platform::cloudkit::PersonNameComponents{account, {}, {}, {}};
    user.emailAddress = account + "@localhost";
    cloud.putUser(user);
    std::filesystem::create_directories(file.parent_path());
    platform::json::Json json{{userKey, identity.userRecordName}, {deviceKey, identity.deviceID}};
    platform::AtomicFile::replace(file.parent_path(), file.filename().string(), json.dump(2) + "\n");
    return identity;
}

} // namespace tandri
