/*
 * Passes each text through trimmedOrNil and moves the trimmed copy into the result only when there
 * is one.
 */
#include "Tandri/Model/TrimmedNonEmptyStrings.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

std::vector<std::string> trimmedNonEmptyStrings(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (const auto& text : texts)
        if (auto trimmed = platform::text::trimmedOrNil(std::string_view(text)))
            result.push_back(std::move(*trimmed));
    return result;
}

} // namespace tandri
