#pragma once

#include <string>
#include <vector>

namespace tandri {

// Each text trimmed of white space and line breaks, the empty ones dropped, order
// and duplicates kept: how lists of member and participant IDs are read.
std::vector<std::string> trimmedNonEmptyStrings(const std::vector<std::string>& texts);

} // namespace tandri
