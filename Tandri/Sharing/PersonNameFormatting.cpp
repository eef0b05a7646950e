/*
 * Joins a given and a family name into one display string, choosing order and spacing by the
 * script the letters belong to. Both parts are trimmed first, then searched code point by code
 * point until one CJK letter settles the matter.
 */
#include "Tandri/Sharing/PersonNameFormatting.h"

#include "Platform/Foundation/TextRules.h"

#include <cstdint>
#include <optional>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace tandri {

namespace {

bool isCJKScript(UChar32 codePoint) {
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(codePoint, &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
        return U_SUCCESS(status);
    default:
        return false;
    }
}

bool holdsCJK(const std::optional<std::string>& text) {
    if (!text)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
    const auto length = static_cast<int32_t>(text->size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 codePoint;
        // U8_NEXT moves offset past the bytes it read and yields a negative value for ill-formed
        // UTF-8, which is then skipped.
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint >= 0 && isCJKScript(codePoint))
            return true;
    }
    return false;
}

} // namespace

std::string formattedPersonName(const platform::cloudkit::PersonNameComponents& components) {
    const auto given = platform::text::trimmedOrNil(components.givenName);
    const auto family = platform::text::trimmedOrNil(components.familyName);
    if (!given || !family)
        return given.value_or(family.value_or(""));
    // One CJK letter in either part is enough: "Mei" and "王" give "王Mei", while "Ann" and "Lee"
    // give "Ann Lee".
    if (holdsCJK(given) || holdsCJK(family))
        return *family + *given;
    return *given + " " + *family;
}

} // namespace tandri
