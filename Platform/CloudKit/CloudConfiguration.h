#pragma once

#include <cstddef>
#include <string>

namespace platform::cloudkit {

inline constexpr const char* defaultGlobalShareHost = "www.icloud.com";
inline constexpr const char* defaultRegionShareHost = "www.icloud.com.cn";

// Settings of one cloud server object. Processes that share a cloud file
// should agree on them.
struct CloudConfiguration {
    // Above this many bytes of field keys and values a save answers invalidArguments (12).
    std::size_t maximumRecordSize = 1024 * 1024;
    // Queries answer at most this many records per page; the rest follow by cursor.
    std::size_t queryPageSize = 100;
    // Share URLs are "https://<host>/share/<token>" on one of these two hosts.
    std::string globalShareHost = defaultGlobalShareHost;
    std::string regionShareHost = defaultRegionShareHost;
    // A cloud server's own start of its share tokens, so that a link another
    // server minted is told apart from one that names no share; none for the local cloud.
    std::string shareTokenPrefix;
    // New share URLs take the region host.
    bool mintsRegionShareURLs = false;
    // The region rule: link shares (public permission other than none) answer
    // serverRejectedRequest (15) with "ShareTypeUnsupported".
    bool refusesLinkShares = false;
    // Whether the platform offers access requests (from OS 26).
    bool offersAccessRequests = true;
};

} // namespace platform::cloudkit
