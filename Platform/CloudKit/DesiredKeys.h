#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// The fields a fetch hands back; every field without it.
using DesiredKeys = std::optional<std::vector<std::string>>;

} // namespace platform::cloudkit
