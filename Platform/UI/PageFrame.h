#pragma once

#include "Platform/UI/PageNotice.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// What one Server-Sent Events frame tells the page: the newest tree and,
// beside it, the page's title, its notices, the address it was last asked
// to open and the text last copied. A frame carries the whole state, so a stream that skips to
// the newest frame misses nothing.
class PageFrame {
public:
    // Publishes each frame; called under this object's lock, so frames go
    // out in the order their changes were made.
    PageFrame(std::string title, std::function<void(std::string frame)> publish);

    std::string title() const;
    void setTree(std::string html, std::optional<std::string> focused, std::uint64_t applied);
    void setTitle(std::string title);
    void showNotice(PageNotice notice);
    void removeNotice(const std::string& identifier);
    // The page opens it in a new tab once, when it is https; a page opened
    // later does not open it again.
    void openURL(std::string url);
    // The page writes it to its clipboard once; a page opened later does not.
    void copyToClipboard(std::string text);

private:
    struct Shown {
        PageNotice notice;
        std::uint64_t serial; // a newer serial is a banner to show
    };
    // Nothing goes out before the first tree: the page would lose its view.
    void publishLocked() const;

    const std::function<void(std::string)> publish_;
    mutable std::mutex mutex_;
    std::string title_;
    std::vector<Shown> notices_; // oldest first
    std::uint64_t noticeSerial_ = 0;
    std::optional<std::string> opened_;
    std::uint64_t openSerial_ = 0;
    std::optional<std::string> copied_;
    std::uint64_t copySerial_ = 0;
    std::optional<std::string> html_;
    std::optional<std::string> focused_;
    std::uint64_t applied_ = 0;
    std::uint64_t tree_ = 0;
};

} // namespace platform::ui
