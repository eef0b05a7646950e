#include "Platform/UI/PageFrame.h"

#include "Platform/Foundation/Json.h"

#include <algorithm>
#include <utility>

namespace platform::ui {

PageFrame::PageFrame(std::string title, std::function<void(std::string)> publish)
    : publish_(std::move(publish)), title_(std::move(title)) {}

std::string PageFrame::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

void PageFrame::setTree(std::string html, std::optional<std::string> focused, std::uint64_t applied) {
    std::lock_guard lock(mutex_);
    html_ = std::move(html);
    focused_ = std::move(focused);
    applied_ = applied;
    ++tree_;
    publishLocked();
}

void PageFrame::setTitle(std::string title) {
    std::lock_guard lock(mutex_);
    title_ = std::move(title);
    publishLocked();
}

void PageFrame::showNotice(PageNotice notice) {
    std::lock_guard lock(mutex_);
    std::erase_if(notices_, [&](const Shown& shown) { return shown.notice.identifier == notice.identifier; });
    notices_.push_back({std::move(notice), ++noticeSerial_});
    publishLocked();
}

void PageFrame::removeNotice(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    if (std::erase_if(notices_, [&](const Shown& shown) { return shown.notice.identifier == identifier; }) >
        0)
        publishLocked();
}

void PageFrame::openURL(std::string url) {
    std::lock_guard lock(mutex_);
    opened_ = std::move(url);
    ++openSerial_;
    publishLocked();
}

void PageFrame::copyToClipboard(std::string text) {
    std::lock_guard lock(mutex_);
    copied_ = std::move(text);
    ++copySerial_;
    publishLocked();
}

void PageFrame::publishLocked() const {
    if (!html_)
        return;
    platform::json::OrderedJson message;
    message["html"] = *html_;
    message["applied"] = applied_;
    message["focused"] =
        focused_ ? platform::json::OrderedJson(*focused_) : platform::json::OrderedJson(nullptr);
    message["tree"] = tree_;
    message["title"] = title_;
    message["notices"] = platform::json::OrderedJson::array();
    for (const auto& [notice, serial] : notices_)
        message["notices"].push_back(
            {{"id", notice.identifier}, {"title", notice.title}, {"body", notice.body}, {"serial", serial}});
    message["opened"] = opened_ ? platform::json::OrderedJson{{"url", *opened_}, {"serial", openSerial_}}
                                : platform::json::OrderedJson(nullptr);
    message["copied"] = copied_ ? platform::json::OrderedJson{{"text", *copied_}, {"serial", copySerial_}}
                                : platform::json::OrderedJson(nullptr);
    publish_("data: " + platform::json::serialize(message) + "\n\n");
}

} // namespace platform::ui
