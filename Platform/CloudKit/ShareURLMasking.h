#pragma once

#include <string>
#include <string_view>

namespace platform::cloudkit::ShareURL {

// The URL fit for a log line: all but the first four characters of the
// token replaced by "****". Other text comes back unchanged.
std::string masked(std::string_view url);

} // namespace platform::cloudkit::ShareURL
