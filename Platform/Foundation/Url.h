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

    bool operator==(const Url& other) const { return absoluteString == other.absoluteString; }
};

} // namespace platform
