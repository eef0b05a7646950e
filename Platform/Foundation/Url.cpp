/*
 * Splits a URL through libcurl's parser and keeps the given text beside the scheme and host it
 * finds. The deleters release the handle and each returned text on every path out, early returns
 * included.
 */
#include "Platform/Foundation/Url.h"

#include "Platform/Foundation/CurlLibrary.h"

#include <memory>

namespace platform {

namespace {
struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { CurlLibrary::shared().urlCleanup(handle); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { CurlLibrary::shared().free(text); }
};

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* raw = nullptr;
    // A part the URL lacks makes urlGet report an error, which becomes nothing here.
    if (CurlLibrary::shared().urlGet(handle, which, &raw, 0) != CURLUE_OK || !raw)
        return std::nullopt;
    const std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return std::string(raw);
}

// The host as written: after the authority's last "@", up to its end.
bool hostIsPercentEncoded(std::string_view text) {
    const auto start = text.find("://");
    if (start == std::string_view::npos)
        return false;
    std::string_view authority = text.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return authority.find('%') != std::string_view::npos;
}
} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    const auto& curl = CurlLibrary::shared();
    const std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl.url());
    // c_str() below would end at an embedded NUL, so only the front of such a text would be
    // parsed.
    if (!handle || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string owned(text);
    if (curl.urlSet(handle.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty() || hostIsPercentEncoded(text))
        return std::nullopt;
    return Url{owned, std::move(*scheme), std::move(*host)};
}

} // namespace platform
