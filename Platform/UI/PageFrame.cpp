/*
 * Keeps the current page state, a tree with its title, notices and latest open and copy requests,
 * and publishes messages as it is updated. Setters lock the mutex, update their fields and go
 * through publishLocked, which hands over a change message and a function that yields the whole
 * page. Nothing goes out until setTree has run once; earlier updates are kept and travel with the
 * first tree.
 */
#include "Platform/UI/PageFrame.h"

#include "Platform/Foundation/Json.h"
#include "Platform/UI/PageTreeChange.h"

#include <algorithm>
#include <utility>

namespace platform::ui {
PageFrame::PageFrame(std::string title, std::function<void(WholeForm, std::string)> publish)
    : publish_(std::move(publish)), title_(std::move(title)) {}

std::string PageFrame::title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

void PageFrame::setTree(std::string html, std::optional<std::string> focused, std::uint64_t applied) {
    auto next = std::make_shared<const PageTree>(std::move(html));
    std::lock_guard lock(mutex_);
    // Without a tree before it, or where either tree is inexact, the change is the whole tree.
    const auto change = tree_ ? pageTreeChange(*tree_, *next) : std::nullopt;
    // Both comparisons need the old tree, so they come before tree_ is replaced.
    tokensChanged_ = !tree_ || tree_->tokens() != next->tokens();
    tree_ = std::move(next);
    focused_ = std::move(focused);
    applied_ = applied;
    ++treeSerial_;
    publishLocked(true, change);
}

void PageFrame::setTitle(std::string title) {
    std::lock_guard lock(mutex_);
    title_ = std::move(title);
    publishLocked();
}

void PageFrame::showNotice(PageNotice notice) {
    std::lock_guard lock(mutex_);
    // A notice with a known identifier is replaced and moves to the end under a new serial, which
    // tells it from the one before.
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
    // The serial sets apart two requests for the same address; later messages repeat the last
    // request under its old serial.
    ++openSerial_;
    publishLocked();
}

void PageFrame::copyToClipboard(std::string text) {
    std::lock_guard lock(mutex_);
    copied_ = std::move(text);
    ++copySerial_;
    publishLocked();
}

void PageFrame::publishLocked(bool newTree, const std::optional<std::string>& treeChange) const {
    if (!tree_)
        return;
    platform::json::OrderedJson message;
    message["applied"] = applied_;
    message["focused"] =
        focused_ ? platform::json::OrderedJson(*focused_) : platform::json::OrderedJson(nullptr);
    message["tree"] = treeSerial_;
    message["title"] = title_;
    message["notices"] = platform::json::OrderedJson::array();
    for (const auto& [notice, serial] : notices_)
        message["notices"].push_back(
            {{"id", notice.identifier}, {"title", notice.title}, {"body", notice.body}, {"serial", serial}});
    message["opened"] = opened_ ? platform::json::OrderedJson{{"url", *opened_}, {"serial", openSerial_}}
                                : platform::json::OrderedJson(nullptr);
    message["copied"] = copied_ ? platform::json::OrderedJson{{"text", *copied_}, {"serial", copySerial_}}
                                : platform::json::OrderedJson(nullptr);
    const std::string rest = platform::json::serialize(message);
    // The closure shares the tree and copies the rest, so it still builds this same message after
    // the lock is released or tree_ is replaced.
    WholeForm whole = [tree = tree_, rest] {
        std::string text;
        text.reserve(tree->html().size() + tree->tokens().size() + rest.size() + 48);
        text += "data: {\"html\":";
        platform::json::appendString(text, tree->html());
        text += ",\"tokens\":";
        platform::json::appendString(text, tree->tokens());
        text += ',';
        // Skips the opening brace of rest, as the object is already open: {"applied":3,...}
        // continues as "applied":3,...}.
        text.append(rest, 1);
        text += "\n\n";
        return text;
    };
    // Without a usable change both arguments carry the whole text, built once here.
    if (newTree && !treeChange) {
        std::string text = whole();
        publish_([text] { return text; }, text);
        return;
    }
    std::string change = "data: {";
    if (newTree) {
        // The change is spliced in unquoted, so it must already be JSON.
        change += "\"change\":" + *treeChange + ',';
        if (tokensChanged_) {
            change += "\"tokens\":";
            platform::json::appendString(change, tree_->tokens());
            change += ',';
        }
    }
    change.append(rest, 1);
    change += "\n\n";
    publish_(std::move(whole), std::move(change));
}

} // namespace platform::ui
