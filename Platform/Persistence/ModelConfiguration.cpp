#include "Platform/Persistence/ModelConfiguration.h"

#include <cstdlib>
#include <mutex>

namespace platform::persistence {

namespace {

std::mutex defaultStoreMutex;
std::optional<std::filesystem::path> defaultStore;

std::filesystem::path dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
}

} // namespace

std::filesystem::path ModelConfiguration::defaultStoreURL() {
    std::lock_guard lock(defaultStoreMutex);
    return defaultStore.value_or(dataHome() / "tandri" / "default.store");
}

void ModelConfiguration::setDefaultStoreURL(std::filesystem::path url) {
    std::lock_guard lock(defaultStoreMutex);
    defaultStore = std::move(url);
}

} // namespace platform::persistence
