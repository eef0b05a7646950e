/*
 * Chooses between two optional names, passing over blank ones.
 */
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

std::optional<std::string> firstNonEmptyTrimmedName(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& otherName) {
    // The first name wins even when both are filled: " Ann " and "Bo" give "Ann", while "  " and
    // "Bo" give "Bo".
    if (auto trimmed = platform::text::trimmedOrNil(name))
        return trimmed;
    return platform::text::trimmedOrNil(otherName);
}

std::string firstNonEmptyTrimmedNameOrFallback(const std::optional<std::string>& name,
                                               const std::optional<std::string>& otherName,
                                               const std::string& fallback) {
    // The fallback is not checked, so an empty one gives an empty result.
    return firstNonEmptyTrimmedName(name, otherName).value_or(fallback);
}

} // namespace tandri
