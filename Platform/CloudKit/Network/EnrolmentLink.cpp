/*
 * Builds and reads the link that enrols a device. The text it writes for a valid link is text that
 * parse accepts; parse is the strict side, cutting its input into host, optional port and fragment
 * pairs and giving none at the first part that does not fit.
 */
#include "Platform/CloudKit/Network/EnrolmentLink.h"

#include <algorithm>
#include <charconv>

namespace platform::cloudkit {

namespace {
// Upper-case digits fail, so a code or pin has one spelling only.
bool isHex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Checks characters and length, not the structure of the name. As ':', '[' and '/' are not in the
// set, an IPv6 literal or an extra path before /enrol is refused.
bool isHostName(std::string_view host) {
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-';
    });
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

std::string EnrolmentLink::origin() const {
    return "https://" + host + ":" + std::to_string(port);
}

std::string EnrolmentLink::text() const {
    std::string link = origin() + "/enrol#code=" + code;
    if (publicKeyPin)
        link += "&pin=" + *publicKeyPin;
    return link;
}

std::optional<EnrolmentLink> EnrolmentLink::parse(std::string_view text) {
    text = trimmed(text);
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme))
        return std::nullopt;
    text.remove_prefix(scheme.size());
    const auto pathStart = text.find("/enrol#");
    if (pathStart == std::string_view::npos)
        return std::nullopt;
    const std::string_view authority = text.substr(0, pathStart);
    std::string_view fragment = text.substr(pathStart + 7);
    EnrolmentLink link;
    // Without a colon this is npos: substr then takes the whole authority as the host, and the
    // port keeps its default of 443.
    const auto colon = authority.rfind(':');
    link.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        const auto portText = authority.substr(colon + 1);
        const auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), link.port);
        // from_chars stops at the first character that is not a digit, so the end test refuses
        // "8443x". An empty port gives an error, and 0 or 70000 falls to the range test.
        if (error != std::errc() || end != portText.data() + portText.size() || link.port < 1 ||
            link.port > 65535)
            return std::nullopt;
    }
    if (!isHostName(link.host))
        return std::nullopt;
    while (!fragment.empty()) {
        const auto amp = fragment.find('&');
        const auto pair = fragment.substr(0, amp);
        fragment = amp == std::string_view::npos ? std::string_view{} : fragment.substr(amp + 1);
        // An unknown key, a second pin or a second code after a non-empty one matches neither
        // branch and refuses the whole link.
        if (pair.starts_with("code=") && link.code.empty())
            link.code = std::string(pair.substr(5));
        else if (pair.starts_with("pin=") && !link.publicKeyPin)
            link.publicKeyPin = std::string(pair.substr(4));
        else
            return std::nullopt;
    }
    // Also catches a link with no code, as an empty string is not 64 digits long.
    if (!isHex(link.code, 64) || (link.publicKeyPin && !isHex(*link.publicKeyPin, 64)))
        return std::nullopt;
    return link;
}

} // namespace platform::cloudkit
