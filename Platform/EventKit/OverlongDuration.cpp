/*
 * Decides from the raw text of a content line whether its DURATION exceeds the limit, by adding up
 * the number and unit pairs in seconds. It stops as soon as a number or the running total passes
 * the limit, which also keeps the 64-bit arithmetic from overflowing.
 */
#include "Platform/EventKit/OverlongDuration.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform::eventkit {

bool isOverlongDuration(std::string_view line) {
    constexpr std::string_view name = "DURATION";
    if (line.size() < name.size() + 2 || (line[name.size()] != ':' && line[name.size()] != ';') ||
        !std::equal(name.begin(), name.end(), line.begin(),
                    [](char u, unsigned char c) { return std::toupper(c) == u; }))
        return false;
    // Parameters may hold a colon inside quotes, so only an unquoted one starts the value.
    bool quoted = false;
    std::size_t at = name.size();
    for (; at < line.size() && (quoted || line[at] != ':'); ++at)
        quoted = line[at] == '"' ? !quoted : quoted;
    std::string value;
    // Dropping blanks and line ends rejoins a folded value.
    for (const char c : line.substr(std::min(at + 1, line.size())))
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            value += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The sign is skipped, so a negative duration is judged by its size.
    std::size_t i = value.starts_with('+') || value.starts_with('-') ? 1 : 0;
    if (i >= value.size() || value[i++] != 'P')
        return false;
    std::int64_t total = 0;
    while (i < value.size()) {
        if (value[i] == 'T') {
            ++i;
            continue;
        }
        std::int64_t number = 0;
        const std::size_t digits = i;
        // Checked at each digit, before the unit is known, since even in seconds such a number is
        // too long.
        for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
            if ((number = number * 10 + (value[i] - '0')) > longestDurationSeconds)
                return true;
        if (i == digits || i == value.size())
            return false;
        const std::int64_t unit = value[i] == 'W'   ? 604800
                                  : value[i] == 'D' ? 86400
                                  : value[i] == 'H' ? 3600
                                  : value[i] == 'M' ? 60
                                  : value[i] == 'S' ? 1
                                                    : 0;
        if (unit == 0)
            return false;
        // P5217W gives 3,155,241,600 and passes; P5218W gives 3,155,846,400 and is overlong.
        if ((total += number * unit) > longestDurationSeconds)
            return true;
        ++i;
    }
    return false;
}

} // namespace platform::eventkit
