#pragma once

#include <filesystem>
#include <optional>

namespace platform::persistence {

struct ModelConfiguration {
    bool isStoredInMemoryOnly = false;
    // The store file; absent means the default store.
    std::optional<std::filesystem::path> url;

    // The default store file: set by the app from its data directory, else
    // default.store in $XDG_DATA_HOME under the app's name in lower case
    // (ProcessInfo). Process-wide, behind a lock.
    static std::filesystem::path defaultStoreURL();
    static void setDefaultStoreURL(std::filesystem::path url);
};

} // namespace platform::persistence
