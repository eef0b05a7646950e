#include "Platform/Foundation/HexDigit.h"
#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Url.h"

#include <arpa/inet.h>
#include <array>
#include <memory>
#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <vector>

namespace platform {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool allOf(std::string_view text, bool (*test)(char)) {
    for (const char c : text)
        if (!test(c))
            return false;
    return true;
}

// What browsers and servers keep as written in a path, query or fragment;
// anything else a browser would escape, so the address it opens would differ.
bool isPlainCharacter(char c) {
    return isLetterOrDigit(c) || std::string_view("-._~!$&()*+,;=:@/%?#").find(c) != std::string_view::npos;
}

// A number WHATWG hosts would read as an IPv4 part: decimal or 0x hex.
bool readsAsNumber(std::string_view label) {
    if (label.starts_with("0x") || label.starts_with("0X"))
        return allOf(label.substr(2), isHexDigit);
    return allOf(label, isDigit);
}

// Four decimal parts 0 to 255 without leading zeros: the one IPv4 form that
// no parser reads another way.
bool isDottedQuad(const std::vector<std::string_view>& labels) {
    if (labels.size() != 4)
        return false;
    for (const auto label : labels)
        if (label.size() > 3 || !allOf(label, isDigit) || (label.size() > 1 && label[0] == '0') ||
            std::stoi(std::string(label)) > 255)
            return false;
    return true;
}

std::vector<std::string_view> piecesOf(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// The host as IDNA processing writes it: lower case, and an "xn--" label only
// when it decodes cleanly; anything IDNA would change or refuse is nothing.
std::optional<std::string> domainName(std::string_view host) {
    static const std::unique_ptr<const icu::IDNA> idna = [] {
        UErrorCode created = U_ZERO_ERROR;
        return std::unique_ptr<const icu::IDNA>(icu::IDNA::createUTS46Instance(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, created));
    }();
    if (!idna)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::string ascii;
    icu::StringByteSink<std::string> sink(&ascii);
    icu::IDNAInfo info;
    idna->nameToASCII_UTF8(icu::StringPiece(host.data(), static_cast<int32_t>(host.size())), sink, info,
                           status);
    if (U_FAILURE(status) || info.hasErrors() || ascii != text::lowercased(host))
        return std::nullopt;
    return ascii;
}

std::optional<std::string> ipv6Literal(std::string_view host) {
    if (host.size() < 3 || host.back() != ']')
        return std::nullopt;
    const std::string inside = text::lowercased(host.substr(1, host.size() - 2));
    if (!allOf(inside, [](char c) { return isHexDigit(c) || c == ':'; }))
        return std::nullopt;
    std::array<unsigned char, 16> address{};
    std::array<char, INET6_ADDRSTRLEN> written{};
    if (inet_pton(AF_INET6, inside.c_str(), address.data()) != 1 ||
        !inet_ntop(AF_INET6, address.data(), written.data(), written.size()) || inside != written.data())
        return std::nullopt;
    return "[" + inside + "]";
}

std::optional<std::string> canonicalHost(std::string_view host) {
    if (host.starts_with('['))
        return ipv6Literal(host);
    const auto labels = piecesOf(host, '.');
    for (const auto label : labels)
        if (label.empty() || !allOf(label, [](char c) { return isLetterOrDigit(c) || c == '-'; }))
            return std::nullopt;
    if (readsAsNumber(labels.back()))
        return isDottedQuad(labels) ? std::optional<std::string>(host) : std::nullopt;
    return domainName(host);
}

// Digits only, no leading zero, 1 to 65535; nothing when written as the
// scheme's own port, which browsers leave out.
std::optional<std::optional<std::string>> port(std::string_view digits, std::string_view scheme) {
    if (digits.empty() || digits.size() > 5 || digits[0] == '0' || !allOf(digits, isDigit) ||
        std::stoi(std::string(digits)) > 65535)
        return std::nullopt;
    if (digits == (scheme == "https" ? "443" : "80"))
        return std::optional<std::string>{};
    return std::optional<std::string>(digits);
}

// Path, query and fragment: plain characters, one "#", escapes of two hex
// digits, and in the path no dot segment and no escaped dot, slash,
// backslash or control character, which parsers and servers decode apart.
bool isPlainRest(std::string_view rest) {
    const auto pathEnd = rest.find_first_of("?#");
    const std::string_view path = rest.substr(0, pathEnd);
    if (!allOf(rest, isPlainCharacter) || rest.find('#') != rest.rfind('#'))
        return false;
    for (std::size_t i = rest.find('%'); i != std::string_view::npos; i = rest.find('%', i + 1)) {
        if (i + 2 >= rest.size() || !isHexDigit(rest[i + 1]) || !isHexDigit(rest[i + 2]))
            return false;
        const int decoded = hexDigitValue(rest[i + 1]) * 16 + hexDigitValue(rest[i + 2]);
        if (i < path.size() &&
            (decoded == '.' || decoded == '/' || decoded == '\\' || decoded < 0x20 || decoded == 0x7f))
            return false;
    }
    for (const auto segment : piecesOf(path, '/'))
        if (segment == "." || segment == "..")
            return false;
    return true;
}

} // namespace

std::optional<Url> Url::parseWebAddress(std::string_view text) {
    const auto colon = text.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string scheme = text::lowercased(text.substr(0, colon));
    if (scheme != "https" && scheme != "http")
        return std::nullopt;
    const std::string_view afterScheme = text.substr(colon + 3);
    const auto authorityEnd = afterScheme.find_first_of("/?#");
    const std::string_view authority = afterScheme.substr(0, authorityEnd);
    const std::string_view rest =
        authorityEnd == std::string_view::npos ? std::string_view{} : afterScheme.substr(authorityEnd);
    if (authority.empty() || authority.find('@') != std::string_view::npos || !isPlainRest(rest))
        return std::nullopt;
    const auto portColon = authority.rfind(':');
    const bool hasPort =
        portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos;
    const auto host = canonicalHost(authority.substr(0, hasPort ? portColon : authority.size()));
    const auto writtenPort = hasPort ? port(authority.substr(portColon + 1), scheme)
                                     : std::make_optional(std::optional<std::string>());
    if (!host || !writtenPort)
        return std::nullopt;
    std::string serialized = scheme + "://" + *host + (*writtenPort ? ":" + **writtenPort : "") +
                             (rest.empty() || rest[0] != '/' ? "/" : "") + std::string(rest);
    return Url{std::move(serialized), scheme, *host};
}

} // namespace platform
