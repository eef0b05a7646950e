#pragma once

#include <optional>
#include <string>

namespace tandri::ShareAccessRequestSender {

// The link of an invite-only share that the user opened without being
// invited: the share's URL, or none when the cloud gave no link.
struct UninvitedLink {
    std::optional<std::string> url;

    static UninvitedLink withURL(std::string url) { return {std::move(url)}; }
    static UninvitedLink withoutURL() { return {}; }

    bool operator==(const UninvitedLink&) const = default;
};

// The one uninvited link waiting for the application shell, which takes it
// (reads and empties the slot) on "KovaltUninvitedShareLink"; a later link
// overwrites it. Main thread only.
std::optional<UninvitedLink>& pendingUninvitedLink();

} // namespace tandri::ShareAccessRequestSender
