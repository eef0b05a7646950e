/*
 * Finds where each grapheme ends by asking for ever longer prefixes, and copies the pieces out
 * with a joiner before each one but the first.
 */
#include "Tandri/Settings/WordJoiners.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

std::string joinedWithWordJoiners(std::string_view text) {
    static constexpr std::string_view wordJoiner = "\u2060";
    std::string joined;
    std::size_t consumed = 0;
    for (std::size_t count = 1; consumed < text.size(); ++count) {
        const std::size_t end = platform::text::prefixGraphemes(text, count).size();
        // Without this exit, a prefix that stops growing would keep the loop running forever.
        if (end <= consumed)
            break;
        if (consumed > 0)
            joined += wordJoiner;
        joined += text.substr(consumed, end - consumed);
        consumed = end;
    }
    return joined;
}

} // namespace tandri
