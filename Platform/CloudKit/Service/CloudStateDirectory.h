#pragma once

#include <filesystem>

namespace platform::cloudkit {

// Where tandri-cloud keeps its key, certificate and database cluster:
// $XDG_STATE_HOME/tandri-cloud, else ~/.local/state/tandri-cloud; for root,
// whose home the postgres account cannot pass, /var/lib/tandri-cloud.
std::filesystem::path defaultCloudStateDirectory();

// Makes the folder and whichever folders above it are missing. Run as root,
// each made folder lets others pass but not list (0711), so the postgres
// account reaches the cluster's folder inside while the key and the cluster
// stay their owners' alone; otherwise each is its owner's alone (0700).
// Folders that were there are left as they are.
void makeCloudStateDirectory(const std::filesystem::path& folder);

} // namespace platform::cloudkit
