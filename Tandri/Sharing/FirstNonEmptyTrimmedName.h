#pragma once

#include <optional>
#include <string>

namespace tandri {

// The first of the two names that is not blank, trimmed; absent when both are blank.
std::optional<std::string> firstNonEmptyTrimmedName(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& otherName);

// The same, with the fallback (as given, untrimmed) in place of absent.
std::string firstNonEmptyTrimmedNameOrFallback(const std::optional<std::string>& name,
                                               const std::optional<std::string>& otherName,
                                               const std::string& fallback);

} // namespace tandri
