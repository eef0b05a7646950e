/*
 * Reads six characters as one base-16 integer and splits its low 24 bits into red, green and blue.
 */
#include "Tandri/Views/Style/ParseHexColor.h"

#include "Platform/Foundation/TextRules.h"

#include <charconv>
#include <cstdint>

namespace tandri {

std::optional<platform::ui::Color> parseHexColor(std::string_view text) {
    std::string digits = platform::text::trimmed(text);
    if (!digits.empty() && digits.front() == '#')
        digits.erase(0, 1);
    if (digits.size() != 6)
        return std::nullopt;
    std::string_view number = digits;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no plus; a second sign is refused,
    // since from_chars would accept a minus.
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
        if (number.empty() || number.front() == '+' || number.front() == '-')
            return std::nullopt;
    }
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude, 16);
    // Parsing must reach the end, so "12345G" is refused.
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    // A negative number wraps to two's complement: "-00001" becomes all ones, which is white.
    const auto bits = static_cast<std::uint64_t>(negative ? -magnitude : magnitude);
    return platform::ui::Color::fixed(platform::ui::Rgb{static_cast<std::uint8_t>((bits >> 16) & 0xFF),
                                                        static_cast<std::uint8_t>((bits >> 8) & 0xFF),
                                                        static_cast<std::uint8_t>(bits & 0xFF)});
}

} // namespace tandri
