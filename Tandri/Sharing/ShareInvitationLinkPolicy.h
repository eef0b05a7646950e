#pragma once

#include "Platform/CloudKit/ShareMetadata.h"
#include "Tandri/Sharing/ShareInvitationLinkFailure.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// How pasted text yields a share link, and why opening one failed.
namespace tandri::ShareInvitationLinkPolicy {

// What pasted text holds. Only `found` carries a URL.
class InputState {
public:
    enum class Kind { found, empty, noLink };

    static InputState found(std::string url) { return InputState(Kind::found, std::move(url)); }
    static InputState empty() { return InputState(Kind::empty); }
    static InputState noLink() { return InputState(Kind::noLink); }

    Kind kind() const { return kind_; }
    // The link of `found`; empty otherwise.
    const std::string& url() const { return url_; }

    bool operator==(const InputState&) const = default;

private:
    explicit InputState(Kind kind, std::string url = {}) : kind_(kind), url_(std::move(url)) {}

    Kind kind_;
    std::string url_;
};

// A pasted link that was looked up: the share to accept, or a request to join it was sent.
struct LookupOutcome {
    struct Invite {
        platform::cloudkit::ShareMetadata metadata;
    };
    struct AccessRequested {};

    std::variant<Invite, AccessRequested> value;
};

// The first https link, in any letter case, whose host is either share host or a
// subdomain of one and whose path begins with "/share/"; as written in the text.
std::optional<std::string> firstShareLink(std::string_view text);

InputState inputState(std::string_view text);

// A failed look-up of a pasted link; never noLinkFound or ownLink.
Failure failure(const std::exception& error);

} // namespace tandri::ShareInvitationLinkPolicy

namespace tandri {

// The trimmed text, or the fallback as given when the text is absent or blank.
std::string trimmedOrFallback(const std::optional<std::string>& text, const std::string& fallback);

} // namespace tandri
