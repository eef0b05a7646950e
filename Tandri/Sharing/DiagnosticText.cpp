/*
 * Turns dates and string lists into plain diagnostic text.
 */
#include "Tandri/Sharing/DiagnosticText.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"

namespace tandri {

std::string diagnosticDateText(platform::Date date) {
    static const auto formatter = platform::DateFormatter::withPattern(
        "yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", platform::TimeZone::gmt());
    // The fraction is cut, not rounded: 08:15:00.900 gives 08:15:00Z. The pattern's Z is a quoted
    // literal, correct only because the formatter runs in GMT.
    return formatter.string(platform::flooredToWholeSecond(date));
}

std::string joinedText(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? separator : "") + parts[i];
    return text;
}

} // namespace tandri
