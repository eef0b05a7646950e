#include "Tandri/App/AccountStore.h"

#include "Platform/Persistence/ModelConfiguration.h"
#include "Tandri/Model/ModelSchema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandri {

namespace {
constexpr mode_t userOnly = 0600;

// An empty file is a new store to SQLite. Whatever fails here is left to the
// store's own opening, which says why.
void makeUserOnly(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, userOnly);
    if (fd < 0)
        return;
    // A store made by an earlier build may still be open to others.
    ::fchmod(fd, userOnly);
    ::close(fd);
}
} // namespace

std::shared_ptr<platform::persistence::ModelContainer> openAccountStore(const std::filesystem::path& file) {
    makeUserOnly(file);
    platform::persistence::ModelConfiguration::setDefaultStoreURL(file);
    return makeModelContainer(false);
}

} // namespace tandri
