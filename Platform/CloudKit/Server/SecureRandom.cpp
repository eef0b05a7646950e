/*
 * Fills a buffer with random bytes and spells it in hexadecimal: 16 bytes give 32 digits.
 */
#include "Platform/CloudKit/Server/SecureRandom.h"

#include "Platform/Foundation/Sha256.h"

#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace platform::cloudkit {

std::string secureRandomHex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    // RAND_bytes can fail with 0 or -1, so only 1 passes.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the secure random generator failed");
    return lowerHex(bytes.data(), bytes.size());
}

} // namespace platform::cloudkit
