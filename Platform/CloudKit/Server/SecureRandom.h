#pragma once

#include <cstddef>
#include <string>

namespace platform::cloudkit {

// Lower-case hexadecimal digits of byteCount bytes from the system's
// cryptographically secure generator (OpenSSL); throws when it has none.
std::string secureRandomHex(std::size_t byteCount);

} // namespace platform::cloudkit
