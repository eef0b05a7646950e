/*
 * Decodes the text form of a bytea value into a Data or a std::string. Both public functions go
 * through decoded, which tells the two forms apart by the first two characters and hands the rest
 * to that form's reader. The reader returns the whole value or throws PostgresByteaError, never a
 * part of it.
 */
#include "Platform/CloudKit/Postgres/PostgresByteaText.h"

#include "Platform/Foundation/HexDigit.h"

#include <stdexcept>

namespace platform::cloudkit::PostgresByteaText {

namespace {
constexpr std::string_view hexPrefix = "\\x";

PostgresByteaError damaged(const char* what) {
    return PostgresByteaError(std::string("a bytea value ") + what);
}

int hexDigit(char c) {
    const int value = hexDigitValue(c);
    if (value < 0)
        throw damaged("holds a character that is no hex digit");
    return value;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The first digit of a pair is the byte's high half: "4a" gives 4 << 4 | 10 = 74. An odd count is
// refused first, which keeps digits[2 * i + 1] in range.
template <class Bytes> Bytes fromHex(std::string_view digits) {
    if (digits.size() % 2 != 0)
        throw damaged("has an odd number of hex digits");
    Bytes bytes(digits.size() / 2, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<typename Bytes::value_type>(hexDigit(digits[2 * i]) << 4 |
                                                           hexDigit(digits[2 * i + 1]));
    return bytes;
}

// The escape form: a backslash doubled, or three octal digits a byte; anything else as it is.
template <class Bytes> Bytes fromEscapes(std::string_view text) {
    Bytes bytes;
    // No escape is shorter than the byte it stands for, so the text's length is room enough.
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            bytes.push_back(static_cast<typename Bytes::value_type>(text[i++]));
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes.push_back('\\');
            i += 2;
        } else if (i + 3 < text.size() && isOctalDigit(text[i + 1]) && isOctalDigit(text[i + 2]) &&
                   isOctalDigit(text[i + 3])) {
            // The digits count in base 8: \101 gives 1 << 6 | 0 << 3 | 1 = 65.
            bytes.push_back(static_cast<typename Bytes::value_type>(
                (text[i + 1] - '0') << 6 | (text[i + 2] - '0') << 3 | (text[i + 3] - '0')));
            i += 4;
        } else {
            throw damaged("holds a lone backslash");
        }
    }
    return bytes;
}

template <class Bytes> Bytes decoded(std::string_view text) {
    if (text.starts_with(hexPrefix))
        return fromHex<Bytes>(text.substr(hexPrefix.size()));
    return fromEscapes<Bytes>(text);
}
} // namespace

Data data(std::string_view text) {
    return decoded<Data>(text);
}

std::string text(std::string_view text) {
    return decoded<std::string>(text);
}

} // namespace platform::cloudkit::PostgresByteaText
