/*
 * Trims, normalizes, compares, counts and folds UTF-8 text with ICU. Trimming, composition,
 * grapheme work and collation first pass their input through a repair step that copies only when
 * the bytes are invalid, so the ICU calls after it see well-formed text. Canonical comparison
 * builds on composition, with a shortcut for ASCII, while the folding and letter-case functions
 * convert to ICU strings and back. Where ICU reports an error, several functions fall back to a
 * simpler result instead of throwing.
 */
#include "Platform/Foundation/TextRules.h"

#include "Platform/Foundation/IcuBridge.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace platform::text {

namespace {

// ICU indexes UTF-8 with int32_t; longer texts are cut there rather than overflow.
int32_t icuLength(std::string_view text) {
    return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A view of the text as valid UTF-8; repairs into storage only when needed.
std::string_view repaired(std::string_view text, std::string& storage) {
    // The result may point into text or into storage, so both must outlive it, and storage must
    // not change while the view is in use.
    if (isValidUtf8(text))
        return text;
    storage = validUtf8(text);
    return storage;
}

// Reduces a string comparison, whose result may have any magnitude, to -1, 0 or 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// Calls visit(start) for every grapheme boundary after the text's start, in order,
// until it returns false; the text is valid UTF-8.
template <class Visit> void forEachGraphemeEnd(std::string_view text, Visit visit) {
    // If ICU fails to open the text or make the iterator, visit is never called, so callers see a
    // text without graphemes.
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), icuLength(text), &status);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        iterator->setText(utext, status);
        // The iterator starts at boundary 0 and next() moves on first, so each value is the end of
        // a grapheme, as a byte offset.
        for (int32_t end = iterator->next(); U_SUCCESS(status) && end != icu::BreakIterator::DONE;
             end = iterator->next()) {
            if (!visit(static_cast<std::size_t>(end)))
                break;
        }
    }
    utext_close(utext);
}

} // namespace

bool isWhitespaceOrNewline(char32_t codePoint) {
    // The space is the only separator below U+0080; the rest are control characters.
    if (codePoint < 0x80)
        return codePoint == 0x20 || (codePoint >= 0x09 && codePoint <= 0x0D);
    // These three are not in the space separator category that the default case tests: U+0085 is a
    // control character, the others are the line and paragraph separators.
    switch (codePoint) {
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
    }
}

std::string trimmed(std::string_view text) {
    std::string storage;
    // Copied out because the view may point into the local storage, which ends with this call.
    return std::string(trimmedView(text, storage));
}

void appendTrimmed(std::string& to, std::string_view text) {
    std::string storage;
    to += trimmedView(text, storage);
}

// Moves start forward and end backward one whole code point at a time, so no multi-byte character
// is split. For "  a " start stops at 2 and end at 3, leaving one byte. With only white space,
// start reaches the length, the second loop does not run and the view is empty.
std::string_view trimmedView(std::string_view text, std::string& storage) {
    const std::string_view valid = repaired(text, storage);
    const auto* bytes = reinterpret_cast<const uint8_t*>(valid.data());
    const int32_t length = icuLength(valid);
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isWhitespaceOrNewline(static_cast<char32_t>(c)))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (!isWhitespaceOrNewline(static_cast<char32_t>(c)))
            break;
        end = previous;
    }
    return valid.substr(start, end - start);
}

std::optional<std::string> trimmedOrNil(std::string_view text) {
    std::string result = trimmed(text);
    if (result.empty())
        return std::nullopt;
    return result;
}

std::optional<std::string> trimmedOrNil(const std::string& text) {
    return trimmedOrNil(std::string_view(text));
}

std::optional<std::string> trimmedOrNil(const char* text) {
    return trimmedOrNil(std::string_view(text));
}

std::optional<std::string> trimmedOrNil(const std::optional<std::string>& text) {
    return text ? trimmedOrNil(std::string_view(*text)) : std::nullopt;
}

bool isValidUtf8(std::string_view text) {
    if (isAscii(text))
        return true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = icuLength(text);
    // A non-ASCII text too long for ICU's index counts as invalid, which sends it through
    // validUtf8 and so cuts it to a length ICU can take.
    if (static_cast<std::size_t>(length) != text.size())
        return false;
    for (int32_t index = 0; index < length;) {
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = icuLength(text);
    std::string result;
    result.reserve(text.size());
    for (int32_t index = 0; index < length;) {
        const int32_t start = index;
        UChar32 c;
        // U8_NEXT moves index past what it read even when it reports an ill-formed sequence with a
        // negative value, so the loop always advances. The bytes 'a', 0xFF, 'b' become 'a',
        // U+FFFD, 'b'.
        U8_NEXT(bytes, index, length, c);
        if (c < 0)
            result += "\xEF\xBF\xBD";
        else
            result.append(text.data() + start, index - start);
    }
    return result;
}

std::string nfc(std::string_view text) {
    std::string storage;
    const std::string_view valid = repaired(text, storage);
    // ASCII has no composed or decomposed variants, so it is already in NFC and needs no ICU call.
    if (isAscii(valid))
        return std::string(valid);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    const icu::StringPiece piece(valid.data(), icuLength(valid));
    // The status is tested first because the normalizer may be null after a failure. Text already
    // in NFC is returned as it is.
    if (U_FAILURE(status) || normalizer->isNormalizedUTF8(piece, status))
        return std::string(valid);
    std::string result;
    icu::StringByteSink<std::string> sink(&result, icuLength(valid));
    normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
    return U_SUCCESS(status) ? result : std::string(valid);
}

int compareCanonical(std::string_view a, std::string_view b) {
    // Byte order of UTF-8 is the order of its scalar values.
    if (isAscii(a) && isAscii(b))
        return sign(a.compare(b));
    return sign(nfc(a).compare(nfc(b)));
}

// U+00E9 equals "e" followed by U+0301, since both compose to the same bytes.
bool canonicallyEqual(std::string_view a, std::string_view b) {
    return compareCanonical(a, b) == 0;
}

std::size_t graphemeCount(std::string_view text) {
    std::string storage;
    std::size_t count = 0;
    // Boundary 0 is not reported, so the number of boundaries is the number of graphemes.
    forEachGraphemeEnd(repaired(text, storage), [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixGraphemes(std::string_view text, std::size_t count) {
    std::string storage;
    const std::string_view valid = repaired(text, storage);
    std::size_t taken = 0;
    std::size_t end = 0;
    // The visitor takes a boundary before it checks the count, so a count of 0 would otherwise
    // still return one grapheme.
    if (count > 0) {
        forEachGraphemeEnd(valid, [&](std::size_t boundary) {
            end = boundary;
            // With count 2 the walk stops at the second boundary. A text with fewer graphemes ends
            // the walk itself, and end is then the whole length.
            return ++taken < count;
        });
    }
    return std::string(valid.substr(0, end));
}

std::string folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfcNormalizer = icu::Normalizer2::getNFCInstance(status);
    // Without the normalizers accents cannot be split off, so this fallback ignores letter case
    // only.
    if (U_FAILURE(status))
        return lowercased(text);
    icu::UnicodeString caseless = icubridge::unicode(text);
    caseless.foldCase();
    // Decomposition must come before the loop: it splits an accented letter into base and mark,
    // and only a separate mark can be dropped. "É" folds to "é", becomes "e" and U+0301, and
    // leaves "e".
    const icu::UnicodeString decomposed = nfd->normalize(caseless, status);
    icu::UnicodeString bare;
    for (int32_t index = 0; index < decomposed.length();) {
        const UChar32 c = decomposed.char32At(index);
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        // Steps over one or two UTF-16 units, so a surrogate pair is read as one code point.
        index += U16_LENGTH(c);
    }
    // Recomposes what the decomposition split but the loop kept, such as Hangul syllables.
    return icubridge::utf8(nfcNormalizer->normalize(bare, status));
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    return folded(haystack).find(folded(needle)) != std::string::npos;
}

bool equalFolded(std::string_view a, std::string_view b) {
    return folded(a) == folded(b);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                    const std::string& localeIdentifier) {
    std::string storageA;
    std::string storageB;
    const std::string_view validA = repaired(a, storageA);
    const std::string_view validB = repaired(b, storageB);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeIdentifier.c_str()), status));
    // Without a collator the order no longer follows the locale, but letter case is still ignored.
    if (U_FAILURE(status))
        return compareCanonical(lowercased(validA), lowercased(validB));
    // Secondary strength: letters and accents count, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    // Makes the collator normalize as it compares, so composed and decomposed spellings of a
    // letter rank alike.
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(validA.data(), icuLength(validA)),
                              icu::StringPiece(validB.data(), icuLength(validB)), status);
    // ICU's results are -1, 0 and 1 for less, equal and greater.
    return static_cast<int>(result);
}

std::string lowercased(std::string_view text) {
    // The root locale keeps the result independent of the user's language: "I" becomes "i", where
    // Turkish rules would give a dotless letter.
    return icubridge::utf8(icubridge::unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    // The result can be longer than the input: "ß" becomes "SS".
    return icubridge::utf8(icubridge::unicode(text).toUpper(icu::Locale::getRoot()));
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return lowercased(haystack).find(lowercased(needle)) != std::string::npos;
}

} // namespace platform::text
