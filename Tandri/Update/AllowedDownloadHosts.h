#pragma once

#include <array>
#include <string_view>

namespace tandri {

// The hosts a download may come from, compared exactly with the lower-cased
// host. The raw-file host that serves the fallback feed is not one of them.
inline constexpr std::array<std::string_view, 5> allowedDownloadHosts{
    "tandri.app",
    "www.tandri.app",
    "github.com",
    "objects.githubusercontent.com",
    "release-assets.githubusercontent.com",
};

} // namespace tandri
