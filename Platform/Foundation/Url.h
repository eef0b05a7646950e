#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An absolute URL with a scheme and a host, read by libcurl's URL parser.
// Equal when written alike: the text is kept as given.
struct Url {
    std::string absoluteString;
    std::string scheme; // lower-case, as the parser gives it
    std::string host;   // as written, letter case kept

    // Nothing for relative or malformed text, or a host written with percent
    // escapes: the parser would decode those, so one host could pose as another.
    static std::optional<Url> parse(std::string_view text);
    // An http or https address only in a form that every URL parser reads
    // alike, so a host checked here is the host a browser goes to: printable
    // ASCII, no backslash, no user name or password, exactly two slashes, a
    // host of letters, digits, hyphens and dots (a dotted quad, or an IPv6
    // literal in its shortest form), a port of plain digits, and a path
    // without dot segments or escaped dots, slashes or control characters.
    // absoluteString is the address as a browser writes it back: scheme and
    // host lower-cased, the scheme's own port left out, an empty path "/".
    static std::optional<Url> parseWebAddress(std::string_view text);

    bool operator==(const Url& other) const { return absoluteString == other.absoluteString; }
};

} // namespace platform
