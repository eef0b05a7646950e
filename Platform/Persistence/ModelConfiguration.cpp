/*
 * Works out the default store path on each call: the path last set wins, otherwise environment and
 * process name decide.
 */
#include "Platform/Persistence/ModelConfiguration.h"

#include "Platform/Foundation/ProcessInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform::persistence {

namespace {

std::mutex defaultStoreMutex;
std::optional<std::filesystem::path> defaultStore;

std::filesystem::path dataHome() {
    // An empty variable counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    // With HOME=/home/u this gives /home/u/.local/share; without it, a path relative to the
    // working directory.
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
}

std::string appFolderName() {
    std::string name = ProcessInfo::current().name;
    // tolower is undefined for negative values other than EOF, so bytes pass as unsigned char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

} // namespace

std::filesystem::path ModelConfiguration::defaultStoreURL() {
    std::lock_guard lock(defaultStoreMutex);
    if (defaultStore)
        return *defaultStore;
    return dataHome() / appFolderName() / "default.store";
}

void ModelConfiguration::setDefaultStoreURL(std::filesystem::path url) {
    std::lock_guard lock(defaultStoreMutex);
    defaultStore = std::move(url);
}

} // namespace platform::persistence
