#include "Platform/Foundation/Sha256.h"

#include <openssl/sha.h>

namespace platform {

Sha256Digest sha256(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::string lowerHex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    const auto digest = sha256(bytes);
    return lowerHex(digest.data(), digest.size());
}

} // namespace platform
