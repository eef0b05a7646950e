/*
 * Hashes byte strings with SHA-256 and writes raw bytes as hexadecimal text.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
std::string lowerHex(const std::uint8_t* bytes, std::size_t count);
// Grows text by two digits per byte, keeping what it already held.
void appendLowerHex(std::string& text, const std::uint8_t* bytes, std::size_t count);

} // namespace platform
