#pragma once

#include "Platform/UI/PageNotice.h"
#include "Platform/UI/PageTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// What one Server-Sent Events frame tells the page: the newest tree and,
// beside it, the page's title, its notices, the address it was last asked
// to open and the text last copied. Each frame comes in two forms: whole,
// with the tree's text, for a stream that opens or skipped a frame, and as a
// change, with what changed in the tree since the frame before, for a stream
// that took that one.
class PageFrame {
public:
    // Makes the whole form of a frame; it holds what it needs, so it may be
    // called later, on any thread, even after newer frames.
    using WholeForm = std::function<std::string()>;

    // Publishes each frame in its two forms, the whole one to be made only
    // where a stream needs it; called under this object's lock, so frames go
    // out in the order their changes were made.
    PageFrame(std::string title, std::function<void(WholeForm whole, std::string change)> publish);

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
    // A new tree without a change goes out whole in both forms.
    void publishLocked(bool newTree = false,
                       const std::optional<std::string>& treeChange = std::nullopt) const;

    const std::function<void(WholeForm, std::string)> publish_;
    mutable std::mutex mutex_;
    std::string title_;
    std::vector<Shown> notices_; // oldest first
    std::uint64_t noticeSerial_ = 0;
    std::optional<std::string> opened_;
    std::uint64_t openSerial_ = 0;
    std::optional<std::string> copied_;
    std::uint64_t copySerial_ = 0;
    std::shared_ptr<const PageTree> tree_;
    bool tokensChanged_ = false;
    std::optional<std::string> focused_;
    std::uint64_t applied_ = 0;
    std::uint64_t treeSerial_ = 0;
};

} // namespace platform::ui
