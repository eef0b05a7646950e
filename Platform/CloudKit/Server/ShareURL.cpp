/*
 * Builds share URLs, takes the token back out of one, and shortens a URL so that most of its token
 * is hidden. Minting and parsing rely on the same configured hosts and the same path, so the two
 * must change together. Nothing is kept between calls.
 */
#include "Platform/CloudKit/Server/ShareURL.h"

#include "Platform/CloudKit/Server/SecureRandom.h"

namespace platform::cloudkit::ShareURL {

namespace {
constexpr std::string_view scheme = "https://";
constexpr std::string_view sharePath = "/share/";
constexpr std::size_t visibleTokenPrefix = 4;

// Schemes and host names compare in ASCII letter case only.
std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
} // namespace

Minted mint(const CloudConfiguration& configuration) {
    const std::string& host =
        configuration.mintsRegionShareURLs ? configuration.regionShareHost : configuration.globalShareHost;
    std::string token = configuration.shareTokenPrefix + secureRandomHex(16);
    return {"https://" + host + std::string(sharePath) + token, token};
}

std::optional<std::string> token(const CloudConfiguration& configuration, std::string_view url) {
    if (url.size() < scheme.size() || asciiLowercased(url.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    url.remove_prefix(scheme.size());
    const auto pathStart = url.find('/');
    if (pathStart == std::string_view::npos)
        return std::nullopt;
    const std::string host = asciiLowercased(url.substr(0, pathStart));
    // Both hosts count whichever one mint uses now, so URLs from before a change of that setting
    // still resolve.
    if (host != asciiLowercased(configuration.globalShareHost) &&
        host != asciiLowercased(configuration.regionShareHost))
        return std::nullopt;
    url.remove_prefix(pathStart);
    if (!url.starts_with(sharePath))
        return std::nullopt;
    url.remove_prefix(sharePath.size());
    url = url.substr(0, url.find_first_of("?#"));
    // A trailing slash or a further path segment is refused, not cut off.
    if (url.empty() || url.find('/') != std::string_view::npos)
        return std::nullopt;
    return std::string(url);
}

// A token a1b2c3d4 shows as a1b2****; text without the share path comes back whole.
std::string masked(std::string_view url) {
    const auto path = url.find(sharePath);
    if (path == std::string_view::npos)
        return std::string(url);
    const auto tokenStart = path + sharePath.size();
    const auto secret = url.substr(tokenStart);
    return std::string(url.substr(0, tokenStart)) + std::string(secret.substr(0, visibleTokenPrefix)) +
           "****";
}

} // namespace platform::cloudkit::ShareURL
