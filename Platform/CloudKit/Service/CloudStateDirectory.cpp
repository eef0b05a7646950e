/*
 * Picks the default state folder from the environment and the effective user, and creates a folder
 * path level by level with fixed permissions.
 */
#include "Platform/CloudKit/Service/CloudStateDirectory.h"

#include <cstdlib>
#include <unistd.h>

namespace platform::cloudkit {

std::filesystem::path defaultCloudStateDirectory() {
    // A relative XDG_STATE_HOME is ignored. An absolute one is tested first, so it wins for root
    // too.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::filesystem::path(state) / "tandri-cloud";
    if (::geteuid() == 0)
        return "/var/lib/tandri-cloud";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state" / "tandri-cloud";
}

void makeCloudStateDirectory(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path absolute = fs::absolute(folder).lexically_normal();
    using enum fs::perms;
    const fs::perms mode = ::geteuid() == 0 ? owner_all | group_exec | others_exec : owner_all;
    fs::path made;
    for (const auto& part : absolute) {
        made /= part;
        // True only for a folder made by this call, which keeps the permissions of existing ones
        // untouched.
        if (!part.empty() && fs::create_directory(made))
            // Set, not left to the umask, which may close what the postgres account passes through.
            fs::permissions(made, mode, fs::perm_options::replace);
    }
}

} // namespace platform::cloudkit
