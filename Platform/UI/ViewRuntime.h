#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/Subscription.h"
#include "Platform/UI/ComponentStorage.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/RenderObservations.h"
#include "Platform/UI/ShareSheetAction.h"
#include "Platform/UI/UiEvent.h"
#include "Platform/UI/ViewContext.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::ui {

// One shown layer: the root view, a sheet, a pushed page, or an alert over them.
struct PresentedLayer {
    int instance = 0;
    Presentation::Kind kind = Presentation::Kind::sheet;
    Node tree; // resolved; empty for alerts
    Presentation request;
    bool allowsSwipeDismiss = true;

    std::string id() const { return "L" + std::to_string(instance); }
};

// Renders a root view on the main actor: resolves views to plain trees, keeps
// their state by structural identity, runs their tasks and lifecycle
// handlers, presents sheets and alerts one at a time, shows the share panel
// over them all, and routes events.
class ViewRuntime final : public RenderScheduler {
public:
    ViewRuntime(platform::MainActor& actor, std::function<Node()> root, EnvironmentValues environment = {});
    ~ViewRuntime() override;
    ViewRuntime(const ViewRuntime&) = delete;
    ViewRuntime& operator=(const ViewRuntime&) = delete;

    // The lazy rows a list or scroll view builds before the person scrolls:
    // a screen's worth and as much again.
    static constexpr std::size_t rowsNearView = 30;

    // Renders now; later renders follow state changes on the main actor.
    void render();
    const std::vector<PresentedLayer>& layers() const { return layers_; }
    std::uint64_t generation() const { return generation_; }
    // The node with that id in the last render, if any.
    const Node* node(const std::string& nodeId) const;

    UiEventResult dispatch(const UiEvent& event);

    void setColorScheme(ColorScheme scheme);
    void setScenePhase(ScenePhase phase);
    [[nodiscard]] platform::Subscription onRender(std::function<void()> listener);

    // RenderScheduler
    std::function<void()> invalidator() override;
    void afterRender(std::function<void()> job) override;
    void beforeFrame(std::function<void()> job) override;
    platform::MainActor& mainActor() override { return actor_; }

private:
    struct Request {
        Presentation presentation;
        EnvironmentValues environment;
        std::string key;
    };
    static void carryOverPastPush(const std::vector<Request>& requests, const Request& shown,
                                  std::vector<Request>& next);
    struct Invalidator;
    // The lazy rows a list or scroll view may build in the render being made.
    struct RowBudget {
        std::string scroller;
        std::size_t reached = 0;
        std::size_t built = 0;
        bool marked = false;               // the end of its built rows is drawn
        std::optional<std::string> target; // its scroll target, until built
    };
    struct ShareRequest {
        int instance = 0;
        std::string text;
        std::function<void()> onCompleted;
    };

    void resolve(Node& node, std::string nodePath, EnvironmentValues environment, PresentedLayer& layer,
                 std::vector<Request>& requests);
    void resolveChildren(Node& node, const EnvironmentValues& environment, PresentedLayer& layer,
                         std::vector<Request>& requests);
    void resolveLazyRows(const Node& rows, const std::string& parentPath, std::size_t place,
                         std::vector<Node>& children, const EnvironmentValues& environment,
                         PresentedLayer& layer, std::vector<Request>& requests);
    bool takeRow(const LazyRows& rows, std::size_t index);
    // Resolves the node while it is a view, keeping each view it passes.
    void resolveComponent(Node& node, const std::string& path, EnvironmentValues& environment,
                          std::vector<ComponentStorage*>& resolved);
    void resolveLayerContent(PresentedLayer& layer, const Request& request, std::vector<Request>& requests);
    void resolveNavigationLink(Node& link, const std::string& path, const EnvironmentValues& environment,
                               std::vector<Request>& requests);
    void holdBackUnshownTabs(Node& tabView, const std::string& path);
    void resolveTabs(Node& tabView, const EnvironmentValues& environment, PresentedLayer& layer,
                     std::vector<Request>& requests);
    void dismissLayersFrom(std::size_t index);
    bool showSharePanel(std::string text, std::function<void()> onCompleted);
    void closeSharePanel(bool completed);
    PresentedLayer sharePanelLayer();
    void finishLifecycle();
    // Posts the render's jobs and tells the listeners, after the jobs that come before its frame.
    void showRender();
    UiEventResult dispatchToLayer(PresentedLayer& layer, const UiEvent& event);
    UiEventResult dispatchToNode(const Node& node, const UiEvent& event);

    platform::MainActor& actor_;
    std::function<Node()> root_;
    EnvironmentValues environment_;
    std::shared_ptr<Invalidator> invalidator_;
    RenderObservations observations_;
    bool renderScheduled_ = false;
    std::uint64_t generation_ = 0;
    int nextInstance_ = 1;
    std::vector<PresentedLayer> layers_;
    std::optional<ShareRequest> share_;
    std::vector<std::string> layerKeys_; // the request key of each layer above the root
    std::map<std::string, std::shared_ptr<ComponentStorage>> components_;
    std::set<std::string> visitedComponents_;
    std::map<std::string, std::function<void()>> appeared_;
    std::map<std::string, std::pair<std::function<void()>, std::function<void()>>> lifecycleThisRender_;
    std::map<std::string, Size> reportedSizes_;
    // The navigation links whose page is pushed, and those the render being made shows.
    std::set<std::string> pushedLinks_;
    std::set<std::string> linksThisRender_;
    // The tabs (tab view path and tag) selected at least once, and those the render being made keeps.
    std::set<std::string> shownTabs_;
    std::set<std::string> tabsThisRender_;
    // The rows each shown list or scroll view builds, as far as the person scrolled.
    std::map<std::string, std::size_t> rowsReached_;
    std::set<std::string> scrollersThisRender_;
    RowBudget* rowBudget_ = nullptr;
    struct AfterRenderJob {
        std::function<void()> job;
        bool beforeFrame = false;
    };
    std::vector<AfterRenderJob> afterRenderJobs_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 0;
};

} // namespace platform::ui
