/*
 * Picks the first share link out of free text and sorts look-up errors into the cases a user can
 * be told about. The text is scanned for the secure scheme; each hit is cut off at the end of its
 * run of link characters, then its host and path are checked. inputState wraps that search and
 * keeps blank text apart from text without a link. The functions share no changing state, so they
 * can be called in any order.
 */
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"

#include "Platform/CloudKit/CloudConfiguration.h"
#include "Platform/CloudKit/CloudError.h"
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"

#include <array>

namespace tandri::ShareInvitationLinkPolicy {

namespace cloudkit = platform::cloudkit;

namespace {

constexpr std::string_view secureScheme = "https://";
// Compared letter for letter, unlike the scheme and host. The closing slash keeps out paths such
// as "/shared/x".
constexpr std::string_view sharePathPrefix = "/share/";
constexpr std::array<std::string_view, 2> shareHosts{cloudkit::defaultGlobalShareHost,
                                                     cloudkit::defaultRegionShareHost};

char asciiLowercased(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLowercased(x) == asciiLowercased(y);
           });
}

// Printable ASCII but for the characters that never stand unescaped in a URL.
bool isLinkCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && std::string_view("<>\"{}|\\^").find(c) == std::string_view::npos;
}

// Sentence punctuation and closing quotes or brackets right after a link end the sentence, not the link.
bool isTrailingPunctuation(char c) {
    return std::string_view(".,;:!?'\")]}").find(c) != std::string_view::npos;
}

// Trims from the right once the run is found, so punctuation inside a link stays: "a.b)." ends
// after "b".
std::size_t endOfLink(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && isLinkCharacter(text[end]))
        ++end;
    while (end > start && isTrailingPunctuation(text[end - 1]))
        --end;
    return end;
}

bool isShareHost(std::string_view host) {
    for (std::string_view shareHost : shareHosts) {
        if (equalIgnoringASCIICase(host, shareHost))
            return true;
        // The dot before the suffix makes it a subdomain: for a share host "host", "x.host" has
        // '.' at index 6 - 4 - 1 = 1 and passes, while "xhost" has 'x' at index 0 and fails. The
        // size test comes first, so the index cannot wrap below zero.
        const bool isSubdomain =
            host.size() > shareHost.size() && host[host.size() - shareHost.size() - 1] == '.' &&
            equalIgnoringASCIICase(host.substr(host.size() - shareHost.size()), shareHost);
        if (isSubdomain)
            return true;
    }
    return false;
}

// The link begins with the secure scheme. The host is the authority without user info and port.
bool isShareLink(std::string_view link) {
    const std::string_view rest = link.substr(secureScheme.size());
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::size_t userInfoEnd = authority.rfind('@');
    // Together with the next step this leaves "host" of "u@host:443". Taking the last '@' keeps a
    // host name written into the user info from being judged as the real one.
    std::string_view host =
        userInfoEnd == std::string_view::npos ? authority : authority.substr(userInfoEnd + 1);
    host = host.substr(0, host.find(':'));
    // The npos test must precede the substr, which would throw for a link that ends with its host.
    return isShareHost(host) && authorityEnd != std::string_view::npos &&
           rest.substr(authorityEnd).starts_with(sharePathPrefix);
}

} // namespace

// Every "https://" starts a candidate, also inside an earlier one. Candidates in one
// run of link characters share its end, so the text is read a bounded number of times.
std::optional<std::string> firstShareLink(std::string_view text) {
    std::size_t linkEnd = 0;
    for (std::size_t start = 0; start + secureScheme.size() <= text.size(); ++start) {
        if (!equalIgnoringASCIICase(text.substr(start, secureScheme.size()), secureScheme))
            continue;
        if (linkEnd <= start)
            linkEnd = endOfLink(text, start);
        // The scheme ends in a slash, which is not trimmed, so the link keeps at least those 8
        // characters and isShareLink can skip them.
        const std::string_view link = text.substr(start, linkEnd - start);
        if (isShareLink(link))
            return std::string(link);
    }
    return std::nullopt;
}

InputState inputState(std::string_view text) {
    if (platform::text::trimmed(text).empty())
        return InputState::empty();
    if (auto link = firstShareLink(text))
        return InputState::found(std::move(*link));
    return InputState::noLink();
}

// Errors other than a CloudError keep their what() text, and cloud codes without a case of their
// own keep their localized description.
Failure failure(const std::exception& error) {
    const auto* cloudError = dynamic_cast<const cloudkit::CloudError*>(&error);
    if (!cloudError)
        return Failure::other(error.what());
    switch (cloudError->code()) {
    case cloudkit::CloudErrorCode::notAuthenticated:
        return Failure::iCloudUnavailable();
    case cloudkit::CloudErrorCode::unknownItem:
        return Failure::linkNoLongerValid();
    case cloudkit::CloudErrorCode::participantMayNeedVerification:
        return Failure::inviteOnly();
    default:
        return Failure::other(cloudError->localizedDescription());
    }
}

} // namespace tandri::ShareInvitationLinkPolicy

namespace tandri {

// Passes no second name, so only the text competes with the fallback.
std::string trimmedOrFallback(const std::optional<std::string>& text, const std::string& fallback) {
    return firstNonEmptyTrimmedNameOrFallback(text, std::nullopt, fallback);
}

} // namespace tandri
