#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Url.h"
#include "Platform/UI/ViewRuntime.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// Drives a view without a screen, as a person would: finds nodes by
// accessibility identifier or text, taps, types and answers, and runs the
// main actor (in manual mode, on its virtual clock) until idle after each step.
// What the view opens through the open-URL action is recorded, not opened.
class HeadlessDriver {
public:
    HeadlessDriver(platform::MainActor& actor, std::function<Node()> root,
                   EnvironmentValues environment = {});

    ViewRuntime& runtime() { return runtime_; }
    void runUntilIdle();
    void advance(double seconds);

    // Node ids, topmost layer first, then in tree order.
    std::optional<std::string> find(const std::string& identifier) const;
    std::vector<std::string> findAll(const std::string& identifier) const;
    std::optional<std::string> findText(const std::string& text) const;
    // The node; throws std::out_of_range when the id names none.
    const Node& node(const std::string& id) const;
    // Shorthand for node(*find(identifier)); throws when absent.
    const Node& nodeWith(const std::string& identifier) const;

    std::string readText(const std::string& id) const;
    bool isSelected(const std::string& id) const { return node(id).accessibility.isSelected; }
    bool isEnabled(const std::string& id) const { return !node(id).disabled; }

    // Each taps or acts on the node (a tap goes to the nearest button or tap
    // handler at or above it), then runs until idle.
    UiEventResult tap(const std::string& id);
    UiEventResult type(const std::string& id, const std::string& text);
    UiEventResult paste(const std::string& id, const std::string& text);
    UiEventResult setToggle(const std::string& id, bool isOn);
    UiEventResult select(const std::string& id, const std::string& tag);
    UiEventResult drag(const std::string& id, Size translation);
    UiEventResult swipeAction(const std::string& id, const std::string& title);
    UiEventResult pullToRefresh(const std::string& id);
    UiEventResult reportSize(const std::string& id, Size size);
    // Picks a file with these bytes in the photo picker node.
    UiEventResult pickPhoto(const std::string& id, platform::Data data);
    // Taps a paste button while the clipboard holds the text (empty: nothing).
    UiEventResult pasteFromClipboard(const std::string& id, const std::string& clipboard);

    // Scrolls, a screen at a time, the topmost list or scroll view whose lazy
    // rows are not all built yet, until a node with the identifier (or the
    // text) is found; its id, or none once every row is built.
    std::optional<std::string> scrollTo(const std::string& identifier);
    std::optional<std::string> scrollToText(const std::string& text);
    // Scrolls until every lazy row of the shown layers is built.
    void scrollToEnd();

    // Every address opened, oldest first.
    const std::vector<platform::Url>& openedURLs() const { return openedURLs_; }

    std::size_t layerCount() const { return runtime_.layers().size(); }
    const PresentedLayer& topLayer() const { return runtime_.layers().back(); }
    // Swipes the top sheet away, when it may be.
    UiEventResult dismissSheet();
    // Leaves the topmost pushed page, as its back button does; a navigation link is followed by tap().
    UiEventResult goBack();
    UiEventResult answerAlert(const std::string& buttonTitle);

private:
    UiEventResult send(UiEvent event);
    std::optional<std::string> scrollUntil(const std::function<std::optional<std::string>()>& look);

    platform::MainActor& actor_;
    std::vector<platform::Url> openedURLs_;
    ViewRuntime runtime_;
};

} // namespace platform::ui
