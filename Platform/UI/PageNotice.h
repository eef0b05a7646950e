#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {

// A notification as the page shows it: plain text, never markup.
struct PageNotice {
    std::string identifier;
    std::string title;
    std::string body;

    bool operator==(const PageNotice&) const = default;
};

struct PageNoticeHandlers {
    std::function<bool(const std::string& identifier)> opened;
    std::function<bool(const std::string& identifier)> closed;
};

} // namespace platform::ui
