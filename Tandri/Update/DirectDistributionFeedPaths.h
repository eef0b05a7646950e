#pragma once

#include <string_view>

namespace tandri {

// The feed document below the web origin, and below the repository's raw-file
// base; the deployment gives the two addresses they are appended to.
inline constexpr std::string_view siteFeedPath = "/mac/latest.json";
inline constexpr std::string_view fallbackFeedPath = "/main/docs/site/mac/latest.json";

} // namespace tandri
