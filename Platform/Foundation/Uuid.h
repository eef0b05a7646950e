#pragma once

#include <string>

namespace platform {

// A new random UUID in its upper-case text form.
std::string makeUuidString();

} // namespace platform
