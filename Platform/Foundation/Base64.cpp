/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time, through a
 * 24-bit value. Encoding and decoding share one alphabet, and the decode table is derived from it
 * at compile time, so the two cannot disagree.
 */
#include "Platform/Foundation/Base64.h"

#include <array>

namespace platform {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    // -1 marks characters outside the alphabet. "=" is one of them, so padding in a wrong place
    // fails as a bad digit.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto decodeTable = makeDecodeTable();
} // namespace

std::string base64Encode(const Data& data) {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        // The bytes 77, 97, 110 split into 19, 22, 5, 46, which gives "TWFu".
        const unsigned value = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        text += alphabet[value >> 18];
        text += alphabet[value >> 12 & 63];
        text += alphabet[value >> 6 & 63];
        text += alphabet[value & 63];
    }
    // One or two bytes can be left. The missing ones count as zero bits: 77 alone gives 19 and 16,
    // so "TQ==".
    if (const std::size_t rest = data.size() - i; rest > 0) {
        const unsigned value = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
        text += alphabet[value >> 18];
        text += alphabet[value >> 12 & 63];
        text += rest == 2 ? alphabet[value >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<Data> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Empty text gets this far and decodes to empty data, not to an absent result.
    Data data;
    data.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // Rejects an "=" followed by a digit, as in "TQ=x".
        if (padding == 1 && text[i + 2] == '=')
            return std::nullopt;
        unsigned value = 0;
        for (int j = 0; j < 4 - padding; ++j) {
            const int digit = decodeTable[static_cast<unsigned char>(text[i + j])];
            if (digit < 0)
                return std::nullopt;
            // The first digit lands in the top six bits. "TR==" gives 0x4D1000, whose stray bit
            // below the first byte makes the check that follows reject it.
            value |= static_cast<unsigned>(digit) << (18 - 6 * j);
        }
        // Bits below the last whole byte must be zero in canonical text.
        if ((padding == 1 && (value & 0xFF)) || (padding == 2 && (value & 0xFFFF)))
            return std::nullopt;
        data.push_back(static_cast<std::uint8_t>(value >> 16));
        if (padding < 2)
            data.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
        if (padding < 1)
            data.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return data;
}

} // namespace platform
