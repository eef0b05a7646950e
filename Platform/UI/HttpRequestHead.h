#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

// The request line and headers of one HTTP/1.1 request, read before any
// handler runs, so the web host can refuse early and cheaply.
struct HttpRequestHead {
    std::string method;
    std::string target;                                       // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case

    std::string path() const;
    // The raw value of a query parameter, when present.
    std::optional<std::string> queryValue(std::string_view name) const;
    // A header's value; nothing when absent or given more than once.
    std::optional<std::string> header(std::string_view lowerCaseName) const;
    bool hasHeader(std::string_view lowerCaseName) const;

    // Parses everything up to the blank line; nothing when it is not HTTP/1.x.
    static std::optional<HttpRequestHead> parse(std::string_view head);
    // The length of the head (blank line included) at the start of the
    // buffer, once all of it has arrived.
    static std::optional<std::size_t> completeLength(std::string_view buffer);
};

} // namespace platform::ui
