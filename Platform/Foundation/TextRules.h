#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// White space and line breaks: the space separators (Zs), U+0009, U+000A to
// U+000D, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t codePoint);
// The text without white space and line breaks at either end.
std::string trimmed(std::string_view text);
// The same without a copy, for comparisons on hot paths: a view into the
// text, or into storage when invalid UTF-8 had to be repaired first.
std::string_view trimmedView(std::string_view text, std::string& storage);
// Appends the trimmed text.
void appendTrimmed(std::string& to, std::string_view text);
// Trimmed, and absent when nothing remains.
std::optional<std::string> trimmedOrNil(std::string_view text);
std::optional<std::string> trimmedOrNil(const std::optional<std::string>& text);
// Exact overloads, so that texts and literals pick no overload above ambiguously.
std::optional<std::string> trimmedOrNil(const std::string& text);
std::optional<std::string> trimmedOrNil(const char* text);

bool isValidUtf8(std::string_view text);
// Invalid sequences replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Canonical composition (NFC).
std::string nfc(std::string_view text);
// Text order: Unicode scalar values of the NFC forms; <0, 0 or >0.
int compareCanonical(std::string_view a, std::string_view b);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Stable sort of elements by a text key in text order.
template <class T, class KeyOf> void stableSortByText(std::vector<T>& elements, KeyOf keyOf) {
    std::stable_sort(elements.begin(), elements.end(),
                     [&](const T& a, const T& b) { return compareCanonical(keyOf(a), keyOf(b)) < 0; });
}

// User-perceived characters.
std::size_t graphemeCount(std::string_view text);
// The first count user-perceived characters.
std::string prefixGraphemes(std::string_view text, std::size_t count);

// Case- and diacritic-insensitive form for matching ("Éclair" and "eclair" agree).
std::string folded(std::string_view text);
bool containsFolded(std::string_view haystack, std::string_view needle);
bool equalFolded(std::string_view a, std::string_view b);

// Locale-aware case-insensitive comparison; <0, 0 or >0.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                    const std::string& localeIdentifier);

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Whether the needle occurs in the haystack when letter case is ignored (diacritics still count).
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

} // namespace platform::text
