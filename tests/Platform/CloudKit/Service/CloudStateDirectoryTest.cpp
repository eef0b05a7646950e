/*
 * Checks where the cloud service keeps its state by default and which modes the folders get when
 * it makes them. Both depend on whether the tests run as root, so the expected values are chosen
 * at run time. The environment variables and the umask belong to the whole process and are put
 * back after use.
 */
#include "Platform/CloudKit/Service/CloudStateDirectory.h"

#include "Platform/Foundation/TemporaryDirectory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::cloudkit::defaultCloudStateDirectory;
using platform::cloudkit::makeCloudStateDirectory;
namespace fs = std::filesystem;

namespace {

bool asRoot() {
    return ::geteuid() == 0;
}

fs::perms modeOf(const fs::path& path) {
    // Keeps the nine permission bits only, so a set-group-ID bit passed on by a parent folder does
    // not disturb the comparison.
    return fs::status(path).permissions() & fs::perms::all;
}

// The variable set, or unset, for one case; as it was afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied before the change, since setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name))
            saved_ = old;
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Not copied, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> saved_;
};

} // namespace

TEST(CloudStateDirectoryTest, TheDefaultFolderIsOneThePostgresAccountCanReach) {
    // An absolute XDG_STATE_HOME wins for root too. A relative one counts as unset, and then root
    // gets a folder under /var/lib instead of one in its home.
    struct Case {
        std::optional<std::string> stateHome;
        std::string expected;
    } cases[] = {
        {"/srv/state", "/srv/state/tandri-cloud"},
        {std::nullopt, asRoot() ? "/var/lib/tandri-cloud" : "/home/someone/.local/state/tandri-cloud"},
        {"relative/state", asRoot() ? "/var/lib/tandri-cloud" : "/home/someone/.local/state/tandri-cloud"},
    };
    const ScopedVariable home("HOME", "/home/someone");
    for (const auto& test : cases) {
        const ScopedVariable state("XDG_STATE_HOME", test.stateHome);
        EXPECT_EQ(defaultCloudStateDirectory(), fs::path(test.expected)) << test.stateHome.value_or("unset");
    }
}

// Under a umask that closes every new folder to others, the folders it makes
// still let the postgres account through when run as root; a folder that
// was there keeps its mode.
TEST(CloudStateDirectoryTest, MadeFoldersLetThePostgresAccountThroughAsRootAndNoOneOtherwise) {
    TemporaryDirectory directory;
    // Mode 0711: others may pass through but not list.
    const auto existing = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(directory.path(), existing);
    const fs::path state = directory.path() / "srv" / "tandri" / "state";
    // Under 077 a plain mkdir gives 0700, which is what the folders must have when not made by
    // root. The old mask is put back right after the call, before anything else makes a file.
    const mode_t umask = ::umask(077);
    makeCloudStateDirectory(state);
    ::umask(umask);

    const auto made = asRoot() ? existing : fs::perms::owner_all;
    // All three levels were missing, so all three are checked, from "srv" down to "state".
    for (const fs::path& folder : {state.parent_path().parent_path(), state.parent_path(), state})
        EXPECT_EQ(modeOf(folder), made) << folder;
    EXPECT_EQ(modeOf(directory.path()), existing);
    if (!asRoot())
        return;
    // Asks as the postgres user itself. The test succeeds only if that account may pass every
    // folder on the way, not just the last.
    const std::string passes = "/usr/sbin/runuser -u postgres -- /usr/bin/test -x '" + state.string() + "'";
    EXPECT_EQ(std::system(passes.c_str()), 0);
}
