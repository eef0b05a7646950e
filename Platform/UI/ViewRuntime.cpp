/*
 * Turns a tree of views into layers of resolved nodes and routes a person's events back to them. A
 * render resolves the root, then settles one layer at a time from the presentations that the
 * layers below ask for. Nodes get paths, and state, sizes, pushed links and opened tabs are kept
 * under those paths from render to render and dropped once a render no longer meets them. Events
 * look a node up by its path and run its handlers, and a change they make asks for a new render,
 * which is posted to the main actor and not run on the spot.
 */
#include "Platform/UI/ViewRuntime.h"

#include "Platform/UI/Views.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace platform::ui {
namespace {

// Carries a refusal of hit testing down to every node below the one that set it, so that
// dispatchToNode can judge a node by its own flag.
const EnvironmentKey<bool> hitTestingKey{"ui.hitTesting", true};

// With one side empty the other comes back unwrapped, and with both empty the result is empty too,
// so callers can still test whether there is a handler at all.
std::function<void()> chained(std::function<void()> first, std::function<void()> second) {
    if (!first)
        return second;
    if (!second)
        return first;
    return [first = std::move(first), second = std::move(second)] {
        first();
        second();
    };
}

// Here inner is the body a view returned and b holds the details put on the view from outside.
// Lifecycle handlers of both run, the body's first. Gestures, drag, row style, tab item, swipe
// actions, refresh and scroll target are replaced by the outer ones where those are set, while
// presentations and toolbar items add up.
void mergeOuterDetails(Node& inner, NodeDetails& b) {
    auto& a = inner.editDetails();
    a.onAppear = chained(std::move(a.onAppear), std::move(b.onAppear));
    a.onDisappear = chained(std::move(a.onDisappear), std::move(b.onDisappear));
    if (b.onGeometryChange)
        inner = std::move(inner).onGeometryChangeDo(std::move(b.onGeometryChange));
    if (b.onTapGesture)
        a.onTapGesture = std::move(b.onTapGesture);
    if (b.drag)
        a.drag = std::move(b.drag);
    for (auto& presentation : b.presentations)
        a.presentations.push_back(std::move(presentation));
    // The body's own title wins over the outer one, and the display mode goes with whichever title
    // is used, so the two are never mixed.
    if (!a.navigationTitle && b.navigationTitle) {
        a.navigationTitle = std::move(b.navigationTitle);
        a.titleDisplayMode = b.titleDisplayMode;
    }
    a.navigationBarHidden = a.navigationBarHidden || b.navigationBarHidden;
    if (b.listRow)
        a.listRow = b.listRow;
    for (auto& item : b.toolbar)
        a.toolbar.push_back(std::move(item));
    if (b.tabItem)
        a.tabItem = std::move(b.tabItem);
    a.interactiveDismissDisabled = a.interactiveDismissDisabled || b.interactiveDismissDisabled;
    if (!b.swipeActions.empty())
        a.swipeActions = std::move(b.swipeActions);
    if (b.refresh)
        a.refresh = std::move(b.refresh);
    if (b.scrollTarget)
        a.scrollTarget = std::move(b.scrollTarget);
}

// The modifiers and attributes applied to a view node carry over to its body.
void mergeOuter(Node& inner, Node&& outer) {
    // Appended after the body's own modifiers, because they were applied outside them and the
    // order of the list is the order of application.
    for (auto& modifier : outer.modifiers)
        inner.modifiers.push_back(std::move(modifier));
    // Font and colour set nearer to the content win, so the outer ones fill in only what the body
    // left open. Accessibility texts below go the other way: the outer one replaces the body's.
    if (!inner.font)
        inner.font = outer.font;
    if (!inner.foreground)
        inner.foreground = outer.foreground;
    auto& a = inner.accessibility;
    auto& b = outer.accessibility;
    if (b.identifier)
        a.identifier = b.identifier;
    if (b.label)
        a.label = b.label;
    if (b.value)
        a.value = b.value;
    a.isSelected = a.isSelected || b.isSelected;
    a.isHeader = a.isHeader || b.isHeader;
    a.hidden = a.hidden || b.hidden;
    a.combinesChildren = a.combinesChildren || b.combinesChildren;
    for (auto& action : b.actions)
        a.actions.push_back(std::move(action));
    // Restrictions add up: a body cannot enable itself again when its view was disabled from
    // outside, nor take hits that the outside refused.
    inner.disabled = inner.disabled || outer.disabled;
    inner.allowsHitTesting = inner.allowsHitTesting && outer.allowsHitTesting;
    if (outer.id)
        inner.id = outer.id;
    if (outer.hasDetails())
        mergeOuterDetails(inner, outer.editDetails());
}

// A child's path: its parent's, then its index or, identified, its id with
// every character but letters, digits, '-' and '_' spelled out.
std::string childPath(const std::string& parent, const Node& child, std::size_t index) {
    std::string path;
    // Two for the '.' and the 'k', four for the digits of a common index. It is a guess that saves
    // reallocations; escaped characters may take the string past it.
    path.reserve(parent.size() + 2 + (child.id ? child.id->size() : 4));
    path += parent;
    path += '.';
    if (!child.id) {
        // The digits of a 64-bit index number at most 20, so the conversion cannot run out of
        // room. Under a parent "L0", index 3 gives "L0.3".
        char digits[24];
        return path.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
    }
    // The letter keeps an id apart from an index: a child identified as "3" gets "L0.k3", while
    // the fourth unidentified child gets "L0.3".
    path += 'k';
    static const char* hex = "0123456789ABCDEF";
    for (const unsigned char c : *child.id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (plain || c == '-' || c == '_') {
            path += static_cast<char>(c);
        } else {
            // The id "a.b" becomes "a~2Eb". A raw dot would look like the start of another path
            // step to mayHold, and a raw '~' could not be told from an escape, so both are spelled
            // out.
            path += '~';
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    return path;
}

// The title and toolbar items that a navigation stack's content declares.
void hoistNavigation(Node& stack, Node& node, bool isRoot) {
    // A nested stack keeps its own title and toolbar items; the outer stack does not look inside
    // it.
    if (!isRoot && node.kind == NodeKind::navigationStack)
        return;
    if (!isRoot && node.hasDetails()) {
        auto& from = node.editDetails();
        if (from.navigationTitle || from.navigationBarHidden || !from.toolbar.empty()) {
            auto& to = stack.editDetails();
            // The walk visits a node before its children, in order, so the first title met is the
            // one that stays. A title on the stack itself comes before any of them.
            if (!to.navigationTitle && from.navigationTitle) {
                to.navigationTitle = from.navigationTitle;
                to.titleDisplayMode = from.titleDisplayMode;
            }
            to.navigationBarHidden = to.navigationBarHidden || from.navigationBarHidden;
            for (auto& item : from.toolbar)
                to.toolbar.push_back(std::move(item));
            // The items were moved out, so the emptied shells must go: otherwise they would stay
            // in the tree as toolbar items without content.
            from.toolbar.clear();
        }
    }
    for (auto& child : node.children)
        hoistNavigation(stack, child, false);
}

// A control shows what its bindings hold: reading them while its view's
// render is recorded lets the view follow a binding to an observable.
void readBoundValues(const NodeDetails& details) {
    if (details.isOn)
        details.isOn.get();
    if (details.textValue)
        details.textValue.get();
    if (details.focus)
        details.focus.get();
    if (details.selection)
        details.selection.get();
    if (details.date)
        details.date.get();
    if (details.photoSelection)
        details.photoSelection.get();
}

std::string backTitle(const std::string& locale) {
    return locale.rfind("zh", 0) == 0 ? "返回" : "Back";
}

// Accepts a text only if all of it is one finite number: "12.5" gives 12.5, while "12x", "inf" and
// the empty text give nothing. The decimal separator is a point whatever the locale.
std::optional<double> parseNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Each node's path continues the path of the node it sits in (a hoisted
// toolbar item's that of a node inside its stack), so only a node whose path
// begins the wanted one can hold it.
bool mayHold(const Node& node, std::string_view path) {
    // The character after the shared beginning must be a dot, so "L0.2" may hold "L0.2.1" but not
    // "L0.20".
    return path.starts_with(node.path) && (path.size() == node.path.size() || path[node.path.size()] == '.');
}

// Of several nodes with one path (siblings given one id), the last in the
// order of the tree: its children, toolbar items and layers are searched from
// the end, and the node itself last.
const Node* nodeAt(const Node& node, std::string_view path) {
    // Cuts off whole subtrees, so a lookup goes down few branches and not through the entire tree.
    if (!mayHold(node, path))
        return nullptr;
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
        if (const Node* found = nodeAt(*child, path))
            return found;
    const auto& toolbar = node.details().toolbar;
    for (auto item = toolbar.rbegin(); item != toolbar.rend(); ++item)
        for (auto child = item->content.rbegin(); child != item->content.rend(); ++child)
            if (const Node* found = nodeAt(*child, path))
                return found;
    for (auto modifier = node.modifiers.rbegin(); modifier != node.modifiers.rend(); ++modifier)
        if (const auto* layer = std::get_if<LayerModifier>(&*modifier))
            for (auto child = layer->layer.rbegin(); child != layer->layer.rend(); ++child)
                if (const Node* found = nodeAt(*child, path))
                    return found;
    return node.path == path ? &node : nullptr;
}

} // namespace

// The link between the runtime and callbacks that may outlive it. The runtime holds the shared
// pointer and callbacks hold weak ones; they check both the pointer and the runtime in it before
// they touch anything.
struct ViewRuntime::Invalidator {
    ViewRuntime* runtime;
};

// The observations are built with a callable from invalidator(), which reads invalidator_, so that
// member must be initialised before observations_.
ViewRuntime::ViewRuntime(platform::MainActor& actor, std::function<Node()> root,
                         EnvironmentValues environment)
    : actor_(actor), root_(std::move(root)), environment_(std::move(environment)),
      invalidator_(std::make_shared<Invalidator>(Invalidator{this})), observations_(invalidator()) {
    // Views may keep the share action longer than the runtime lives, so it goes through the weak
    // link and returns false once the runtime is gone.
    std::weak_ptr<Invalidator> weak = invalidator_;
    environment_.set(shareSheetKey,
                     ShareSheetAction{[weak](std::string text, std::function<void()> onCompleted) {
                         const auto strong = weak.lock();
                         return strong && strong->runtime &&
                                strong->runtime->showSharePanel(std::move(text), std::move(onCompleted));
                     }});
}

ViewRuntime::~ViewRuntime() {
    // A callback that holds the link locked at this moment keeps it alive, so expiry alone is not
    // enough: the null tells it that the runtime is going.
    invalidator_->runtime = nullptr;
}

std::function<void()> ViewRuntime::invalidator() {
    std::weak_ptr<Invalidator> weak = invalidator_;
    return [weak] {
        const auto strong = weak.lock();
        // Several changes before the posted render runs become one render: the first sets the
        // flag, and the others return here until render() clears it.
        if (!strong || !strong->runtime || strong->runtime->renderScheduled_)
            return;
        strong->runtime->renderScheduled_ = true;
        strong->runtime->actor_.post([weak] {
            if (const auto again = weak.lock(); again && again->runtime)
                again->runtime->render();
        });
    };
}

void ViewRuntime::afterRender(std::function<void()> job) {
    afterRenderJobs_.push_back({std::move(job), false});
}

void ViewRuntime::beforeFrame(std::function<void()> job) {
    afterRenderJobs_.push_back({std::move(job), true});
}

void ViewRuntime::render() {
    // Cleared before anything is read, so that a change made while this render runs posts another
    // one and is not lost.
    renderScheduled_ = false;
    // Reads outside any view's body (the root, a sheet's content) are the render's own.
    observations_.beginRender();
    // An optional, so that the recording can be ended by hand before endRender drops what was not
    // read.
    std::optional<platform::ObservationRecorder::Scope> recording(std::in_place, &observations_);
    // These sets gather what this render meets. Near the end whatever is kept under a path but
    // missing from them is dropped, so they must start out empty.
    visitedComponents_.clear();
    lifecycleThisRender_.clear();
    linksThisRender_.clear();
    tabsThisRender_.clear();
    scrollersThisRender_.clear();
    rowBudget_ = nullptr;
    if (layers_.empty())
        layers_.push_back(PresentedLayer{});
    // The share panel is no presentation of a view: it goes back on top once the views' layers are settled.
    if (layers_.size() > 1 && layers_.back().kind == Presentation::Kind::sharePanel)
        layers_.pop_back();

    std::vector<Request> requests;
    // The base layer stays for the runtime's life; only its tree is made anew. Resolving it yields
    // the first requests for layers above it.
    layers_[0].tree = root_();
    resolve(layers_[0].tree, layers_[0].id(), environment_, layers_[0], requests);

    std::size_t index = 1;
    // Each pass settles the layer at index against the requests of the layer below. A layer whose
    // request is still there gets fresh content; one whose request went is dismissed with all
    // above it, and the same index is tried again, now past the end, where the front request may
    // open a new layer. With a sheet at 1 and an alert at 2, closing the sheet removes both in one
    // step. The loop ends when neither layers nor requests are left.
    while (true) {
        const Request* firstActive = requests.empty() ? nullptr : &requests.front();
        std::vector<Request> next;
        if (index < layers_.size()) {
            // Matched by key and not by position, so a shown layer stays up when another view
            // starts to present something earlier in the tree.
            const Request* match = nullptr;
            for (const auto& request : requests)
                if (request.key == layerKeys_[index - 1])
                    match = &request;
            if (!match) {
                dismissLayersFrom(index);
                continue;
            }
            resolveLayerContent(layers_[index], *match, next);
            carryOverPastPush(requests, *match, next);
        } else {
            if (!firstActive)
                break;
            PresentedLayer layer;
            // Instance numbers are not reused, so an event sent to a closed layer cannot reach a
            // later one, and dispatch can tell it from an id that was never given out.
            layer.instance = nextInstance_++;
            layers_.push_back(std::move(layer));
            // The base layer has no key, so the key at index - 1 belongs to the layer at index.
            // Both lists must grow and shrink together; the share panel, which has no key either,
            // is added only after this loop.
            layerKeys_.push_back(firstActive->key);
            resolveLayerContent(layers_.back(), *firstActive, next);
            carryOverPastPush(requests, *firstActive, next);
        }
        // Replaced last: the pointers to the matched and the front request point into the old
        // list.
        requests = std::move(next);
        ++index;
    }
    if (share_)
        layers_.push_back(sharePanelLayer());
    // A link that went takes its pushed state along; shown again it does not push by itself.
    std::erase_if(pushedLinks_, [this](const std::string& link) { return !linksThisRender_.count(link); });
    // A tab view that went forgets which tabs had been opened; if it comes back, they are built
    // again on selection.
    std::erase_if(shownTabs_, [this](const std::string& tab) { return !tabsThisRender_.count(tab); });
    // A list or scroll view that went starts again at rowsNearView rows when it returns.
    std::erase_if(rowsReached_,
                  [this](const auto& reached) { return !scrollersThisRender_.count(reached.first); });

    // A size is remembered only while its node still listens for one. A node that comes back is
    // then told its size again, even if it is the same as before.
    for (auto it = reportedSizes_.begin(); it != reportedSizes_.end();) {
        const Node* shown = node(it->first);
        it = shown && shown->details().onGeometryChange ? std::next(it) : reportedSizes_.erase(it);
    }
    // Drops the storage of views that no layer showed, so this has to wait until all layers are
    // resolved. A view that returns later starts with new state.
    for (auto it = components_.begin(); it != components_.end();)
        it = visitedComponents_.count(it->first) ? std::next(it) : components_.erase(it);
    // Queues the appear and disappear handlers as jobs, so it must run before showRender takes the
    // job list.
    finishLifecycle();
    recording.reset();
    observations_.endRender();
    ++generation_;

    showRender();
}

void ViewRuntime::showRender() {
    const auto notify = [this] {
        // A copy, because a listener may subscribe or unsubscribe while it is called, which would
        // disturb a loop over the map itself.
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners)
            listener();
    };
    // The jobs the frame waits for go first, in their order; the others (tasks) after the frame, in theirs.
    auto jobs = std::exchange(afterRenderJobs_, {});
    // Stable, so both groups keep the order they were queued in: task 1, appear 1, task 2, appear
    // 2 becomes appear 1, appear 2, task 1, task 2.
    const auto afterFrame = std::stable_partition(jobs.begin(), jobs.end(),
                                                  [](const AfterRenderJob& job) { return job.beforeFrame; });
    for (auto job = jobs.begin(); job != afterFrame; ++job)
        actor_.post(std::move(job->job));
    // Nothing to wait for: the listeners hear of the frame at once, inside this render.
    if (afterFrame == jobs.begin()) {
        notify();
    } else {
        // A job that asked for a new render leaves the showing to that render: the frame between is never
        // seen.
        std::weak_ptr<Invalidator> weak = invalidator_;
        // Posted behind the jobs, so it looks at the flag after they have run. It is set if one of
        // them changed state, and then the frame of the next render is shown instead.
        actor_.post([weak, notify] {
            if (const auto strong = weak.lock();
                strong && strong->runtime && !strong->runtime->renderScheduled_)
                notify();
        });
    }
    // Posted even when the frame was left to the next render; tasks do not wait for that one.
    for (auto job = afterFrame; job != jobs.end(); ++job)
        actor_.post(std::move(job->job));
}

void ViewRuntime::resolveLayerContent(PresentedLayer& layer, const Request& request,
                                      std::vector<Request>& requests) {
    layer.kind = request.presentation.kind;
    layer.request = request.presentation;
    // Reset with each render: resolve turns it off again if a node in the content still forbids
    // the swipe.
    layer.allowsSwipeDismiss = true;
    // An alert has no tree, only its request, so the tree of an earlier render must not stay
    // behind.
    layer.tree = Node{};
    if (layer.kind == Presentation::Kind::alert || !request.presentation.content)
        return;
    // The content inherits the environment of the view that asked for it, not that of the root.
    // Dismissing from inside calls the same clear that a swipe does.
    EnvironmentValues environment = request.environment;
    environment.set(dismissKey, DismissAction{request.presentation.clear});
    // Over everything, whichever tab asked for it.
    environment.set(isOnScreenKey, true);
    layer.tree = request.presentation.content();
    resolve(layer.tree, layer.id(), environment, layer, requests);
}

// A pushed page covers its stack without being modal: what the views under it
// present (a sheet, an alert) still comes up, above the page.
void ViewRuntime::carryOverPastPush(const std::vector<Request>& requests, const Request& shown,
                                    std::vector<Request>& next) {
    if (shown.presentation.kind != Presentation::Kind::push)
        return;
    // With a page and a sheet asked for together, the page is shown and the sheet waits here for
    // the next pass, after whatever the page itself asks for. Other pushes are left out. Under a
    // sheet or an alert nothing is carried over; those requests come up again with the next
    // render.
    for (const auto& request : requests)
        if (request.key != shown.key && request.presentation.kind != Presentation::Kind::push)
            next.push_back(request);
}

void ViewRuntime::dismissLayersFrom(std::size_t index) {
    // From the top down, so the layer shown last is told first. The index must be at least 1: the
    // base layer has no key to remove.
    while (layers_.size() > index) {
        // Queued and not called here, since the handler may change state while the render is still
        // settling layers.
        if (auto onDismiss = layers_.back().request.onDismiss)
            beforeFrame(std::move(onDismiss));
        layers_.pop_back();
        layerKeys_.pop_back();
    }
}

bool ViewRuntime::showSharePanel(std::string text, std::function<void()> onCompleted) {
    // A panel already open is replaced, and its completion is dropped without running. The new
    // instance number gives the panel a new layer id, so late events for the old one do not close
    // it.
    share_ = ShareRequest{nextInstance_++, std::move(text), std::move(onCompleted)};
    invalidator()();
    return true;
}

void ViewRuntime::closeSharePanel(bool completed) {
    if (!share_)
        return;
    // Taken out and emptied in one step, before the completion is posted: a second report of the
    // same copy finds no request and returns above, which keeps the completion to one run.
    auto onCompleted = std::exchange(share_, std::nullopt)->onCompleted;
    if (completed && onCompleted)
        actor_.post(std::move(onCompleted));
    invalidator()();
}

PresentedLayer ViewRuntime::sharePanelLayer() {
    PresentedLayer layer;
    // The layer is built anew in each render, but its number comes from the request, so its id and
    // the paths of its buttons hold while the panel is open.
    layer.instance = share_->instance;
    layer.kind = Presentation::Kind::sharePanel;
    layer.allowsSwipeDismiss = false;
    const SharePanelTexts texts = SharePanelTexts::forLocale(environment_.get(localeKey));
    layer.request.kind = Presentation::Kind::sharePanel;
    layer.request.isActive = true;
    layer.request.sharedText = share_->text;
    layer.request.alertMessage = texts.copyHint;
    // A copy made outside the panel's button (the browser's own) completes it just the same.
    const auto complete = [this] { closeSharePanel(true); };
    const auto cancel = [this] { closeSharePanel(false); };
    // The same texts and handlers are given twice, once in the request and once as buttons in the
    // tree, so both ways lead to closeSharePanel.
    layer.request.alertButtons = {AlertButton{texts.copy, ButtonRole::none, complete},
                                  AlertButton{texts.cancel, ButtonRole::cancel, cancel}};
    layer.tree = vstack({platform::ui::text(share_->text).textSelectable(),
                         hstack({button(texts.copy, complete), button(texts.cancel, cancel)})});
    // Requests made inside the panel are dropped: it stands on top and presents nothing itself.
    std::vector<Request> none;
    resolve(layer.tree, layer.id(), environment_, layer, none);
    return layer;
}

void ViewRuntime::resolveNavigationLink(Node& link, const std::string& path,
                                        const EnvironmentValues& environment,
                                        std::vector<Request>& requests) {
    // Noted whether pushed or not, since the render later forgets the pushed state of links that
    // are missing from this set.
    linksThisRender_.insert(path);
    std::weak_ptr<Invalidator> weak = invalidator_;
    // Kept by buttons and pages, so it holds the path and the weak link and no reference to the
    // node, which the next render replaces.
    const auto setPushed = [weak, path](bool pushed) {
        const auto strong = weak.lock();
        if (!strong || !strong->runtime)
            return;
        auto& links = strong->runtime->pushedLinks_;
        // Only a real change of the set asks for a render; a second tap on a link already pushed
        // does nothing.
        if (pushed ? links.insert(path).second : links.erase(path) > 0)
            strong->runtime->invalidator()();
    };
    link.action = [setPushed] { setPushed(true); };
    if (!pushedLinks_.count(path))
        return;
    Presentation page;
    page.kind = Presentation::Kind::push;
    page.isActive = true;
    page.clear = [setPushed] { setPushed(false); };
    // The destination is called when the layer's content is made, and so again in each render that
    // shows the page. The page gets a navigation stack of its own, whose back button takes the
    // link's path out of the pushed set.
    page.content = [destination = link.details().pushedPage, back = backTitle(environment.get(localeKey)),
                    goBack = page.clear] {
        return navigationStack(destination())
            .toolbarItem(ToolbarPlacement::topBarLeading,
                         button("‹ " + back, goBack).accessibilityIdentifier("navigation-back"));
    };
    // The word after the bar keeps this key apart from those of the node's presentations, which
    // have a number there.
    requests.push_back(Request{std::move(page), environment, path + "|push"});
}

// A tab's content is built once the tab is first selected, as the phone does,
// and with every render after, so its state lasts across switches; until then
// only its tab item stands in the tree.
void ViewRuntime::holdBackUnshownTabs(Node& tabView, const std::string& path) {
    const auto& selection = tabView.details().selection;
    if (!selection)
        return;
    const std::string selected = selection.get();
    for (auto& tab : tabView.children) {
        const auto& item = tab.details().tabItem;
        if (!item)
            continue;
        // The tab view's path is part of the key, so equal tags in two tab views do not mix.
        const std::string key = path + '|' + item->tag;
        if (item->tag == selected)
            shownTabs_.insert(key);
        // A tab once selected passes here in later renders too, though another is in front, and is
        // built in full.
        if (shownTabs_.count(key)) {
            tabsThisRender_.insert(key);
            continue;
        }
        Node held;
        held.editDetails().tabItem = std::move(tab.editDetails().tabItem);
        held.id = std::move(tab.id);
        tab = std::move(held);
    }
}

// A kept tab behind the front one is off screen: it leaves the screen when
// another is chosen and comes on screen again when chosen back, as the phone's tabs do.
void ViewRuntime::resolveTabs(Node& tabView, const EnvironmentValues& environment, PresentedLayer& layer,
                              std::vector<Request>& requests) {
    const std::string selected = tabView.details().selection.get();
    std::optional<EnvironmentValues> behind;
    for (std::size_t i = 0; i < tabView.children.size(); ++i) {
        Node& tab = tabView.children[i];
        const auto& item = tab.details().tabItem;
        const bool inFront = !item || item->tag == selected;
        // Made once, for the first tab behind, and shared by the others; with every tab in front
        // no copy of the environment is made.
        if (!inFront && !behind) {
            behind.emplace(environment);
            behind->set(isOnScreenKey, false);
        }
        // Tabs behind are resolved too, which keeps their state. With isOnScreenKey false their
        // tasks are cancelled, and their lifecycle handlers are left out, so they count as
        // disappeared.
        resolve(tab, childPath(tabView.path, tab, i), inFront ? environment : *behind, layer, requests);
    }
}

// Replaces a view node by its body until something that is no view is left. A body may itself be a
// view: if A returns B, both are expanded at the same path, and their storages are kept apart by
// the type name in the key. The storages are handed back in order, outermost first.
void ViewRuntime::resolveComponent(Node& node, const std::string& path, EnvironmentValues& environment,
                                   std::vector<ComponentStorage*>& resolved) {
    while (node.kind == NodeKind::component && node.component) {
        const auto component = node.component;
        // Because the type is in the key, another kind of view at the same place starts with its
        // own state and does not take over cells made for the view before.
        const std::string key = path + '#' + component->typeName;
        auto& storage = components_[key];
        if (!storage)
            storage = std::make_shared<ComponentStorage>(invalidator());
        visitedComponents_.insert(key);
        resolved.push_back(storage.get());
        // The matching endRender waits until resolve has finished the subtree, because reads made
        // by the controls in the body still belong to this render.
        storage->observations.beginRender();
        const platform::ObservationRecorder::Scope recording(&storage->observations);
        ViewContext context(storage, environment, *this);
        Node body = component->body(context);
        // Values set on the body go into the environment passed by reference, so a view further
        // down this chain sees them, and so does everything resolved below it.
        for (const auto& [name, value] : body.details().environment)
            environment.setErased(name, value);
        if (node.hasDetails())
            node.editDetails().environment.clear();
        // What was put on the view from outside must be moved to the body before the body takes
        // the node's place.
        mergeOuter(body, std::move(node));
        node = std::move(body);
    }
}

void ViewRuntime::resolve(Node& node, std::string nodePath, EnvironmentValues environment,
                          PresentedLayer& layer, std::vector<Request>& requests) {
    // The environment came in by value, so what is set here reaches this node and its subtree and
    // not its siblings.
    for (const auto& [name, value] : node.details().environment)
        environment.setErased(name, value);
    std::vector<ComponentStorage*> components;
    resolveComponent(node, nodePath, environment, components);
    // The reads of the controls a body made (a binding to a setting) count
    // as the view's own, until its subtree is done.
    std::optional<platform::ObservationRecorder::Scope> recording;
    // The last storage is that of the innermost view, whose body made this node.
    if (!components.empty())
        recording.emplace(&components.back()->observations);
    // Set after the views are expanded, since that replaces the whole node and would lose the
    // path.
    node.path = std::move(nodePath);
    const std::string& path = node.path;
    // Goes both ways: a disabled ancestor disables this node, and a disabled node passes that on
    // to its subtree. Hit testing below works the same, so later checks need no walk up the tree.
    if (!environment.get(isEnabledKey))
        node.disabled = true;
    if (node.disabled)
        environment.set(isEnabledKey, false);
    if (!environment.get(hitTestingKey))
        node.allowsHitTesting = false;
    if (!node.allowsHitTesting)
        environment.set(hitTestingKey, false);

    const NodeDetails& details = node.details();
    readBoundValues(details);
    // The share action and the text are copied into the handler, so it does not reach back into a
    // tree that the next render replaces.
    if (node.kind == NodeKind::button && details.sharedText)
        node.action = [share = environment.get(shareSheetKey), text = *details.sharedText] {
            share.present(text);
        };
    // The style takes the label and returns what stands in its place. This comes before the
    // children are resolved, so the styled content gets its paths and environment like any other,
    // and the style is cleared once used.
    if ((node.kind == NodeKind::button || node.kind == NodeKind::photoPicker) && details.customButtonStyle &&
        !node.children.empty()) {
        ButtonStyleConfiguration configuration{std::move(node.children.front()), node.role, false,
                                               !node.disabled};
        Node styled = details.customButtonStyle(configuration);
        node.children.clear();
        node.children.push_back(std::move(styled));
        node.editDetails().customButtonStyle = nullptr;
    }
    if (node.kind == NodeKind::link && details.destination)
        node.action = [open = environment.get(openURLKey), url = *details.destination] { open(url); };
    if (node.kind == NodeKind::button && details.pushedPage)
        resolveNavigationLink(node, path, environment, requests);
    // Before the children are resolved, so that a tab not yet opened runs no body.
    if (node.kind == NodeKind::tabView)
        holdBackUnshownTabs(node, path);
    if (node.kind == NodeKind::datePicker)
        node.editDetails().dateLocale = environment.get(localeKey);
    // Layers and toolbar items go under 'm' or 't' and their index, as in "L0.m1", which cannot
    // meet a child's path: that has a digit or a 'k' after the dot.
    for (std::size_t i = 0; i < node.modifiers.size(); ++i)
        if (auto* layerModifier = std::get_if<LayerModifier>(&node.modifiers[i]))
            for (auto& child : layerModifier->layer)
                resolve(child, path + ".m" + std::to_string(i), environment, layer, requests);
    for (std::size_t i = 0; i < details.toolbar.size(); ++i)
        for (auto& child : node.editDetails().toolbar[i].content)
            resolve(child, path + ".t" + std::to_string(i), environment, layer, requests);
    if (node.kind == NodeKind::tabView && details.selection)
        resolveTabs(node, environment, layer, requests);
    else
        resolveChildren(node, environment, layer, requests);

    // Comes after the children, so their requests stand before the node's own, and the front one
    // is opened first. The key joins path, position and item key; a new item key therefore closes
    // the old layer and opens another.
    for (std::size_t i = 0; i < details.presentations.size(); ++i) {
        const auto& presentation = details.presentations[i];
        if (presentation.isActive)
            requests.push_back(Request{presentation, environment,
                                       path + '|' + std::to_string(i) + '|' + presentation.itemKey});
    }
    // One node anywhere in the layer is enough to forbid the swipe for the whole layer.
    if (details.interactiveDismissDisabled)
        layer.allowsSwipeDismiss = false;
    // The toolbar items were resolved above, so they keep the path of the node that declared them
    // after they move to the stack.
    if (node.kind == NodeKind::navigationStack)
        hoistNavigation(node, node, true);
    // Taken over: the handlers may hold much (a view's fetched lists), and only the runtime calls them.
    if ((details.onAppear || details.onDisappear) && environment.get(isOnScreenKey)) {
        auto& handlers = node.editDetails();
        lifecycleThisRender_[path] = {std::move(handlers.onAppear), std::move(handlers.onDisappear)};
    }
    // The reads of the whole subtree are in by now; ending earlier would drop the subscriptions
    // that only its controls use.
    for (ComponentStorage* component : components)
        component->observations.endRender();
}

void ViewRuntime::resolveChildren(Node& node, const EnvironmentValues& environment, PresentedLayer& layer,
                                  std::vector<Request>& requests) {
    const std::string& path = node.path;
    std::optional<RowBudget> budget;
    // A scroll view inside another counts its own rows. The outer budget is put back at the end,
    // so the rows after the inner one go on counting where they left off.
    RowBudget* outer = rowBudget_;
    if (node.kind == NodeKind::list || node.kind == NodeKind::form || node.kind == NodeKind::scrollView) {
        scrollersThisRender_.insert(path);
        const auto& target = node.details().scrollTarget;
        // The first render of a scroller starts at rowsNearView; later ones start from what the
        // person or a scroll target has reached since.
        budget = RowBudget{path, rowsReached_.try_emplace(path, rowsNearView).first->second, 0, false,
                           target ? std::optional(target->id) : std::nullopt};
        rowBudget_ = &*budget;
    }
    const bool lazy = std::any_of(node.children.begin(), node.children.end(),
                                  [](const Node& child) { return child.kind == NodeKind::lazyRows; });
    if (!lazy) {
        for (std::size_t i = 0; i < node.children.size(); ++i)
            resolve(node.children[i], childPath(path, node.children[i], i), environment, layer, requests);
    } else {
        // A child keeps the place it would have with every row built, and so its path and state.
        std::vector<Node> children;
        // Counts rows that are not built too: with a header, 100 lazy rows and a footer, the
        // footer has place 101 whether 20 rows or all of them are built.
        std::size_t place = 0;
        for (auto& child : node.children) {
            // A lazy node without rows matches neither branch, and so drops out of the children.
            if (child.kind == NodeKind::lazyRows && child.details().lazyRows) {
                resolveLazyRows(child, path, place, children, environment, layer, requests);
                place += child.details().lazyRows->count;
            } else if (child.kind != NodeKind::lazyRows) {
                resolve(child, childPath(path, child, place++), environment, layer, requests);
                children.push_back(std::move(child));
            }
        }
        node.children = std::move(children);
    }
    rowBudget_ = outer;
}

void ViewRuntime::resolveLazyRows(const Node& rows, const std::string& parentPath, std::size_t place,
                                  std::vector<Node>& children, const EnvironmentValues& environment,
                                  PresentedLayer& layer, std::vector<Request>& requests) {
    const auto source = rows.details().lazyRows;
    std::size_t index = 0;
    // A row that takeRow grants is counted as built, so it is asked once per row, and the count is
    // tested first to leave it alone past the end.
    for (; index < source->count && takeRow(*source, index); ++index) {
        Node row = source->build(index).identified(source->idAt(index));
        resolve(row, childPath(parentPath, row, place + index), environment, layer, requests);
        children.push_back(std::move(row));
    }
    // Without a budget takeRow grants every row, so the count is reached and the null pointer is
    // not touched. Inside a scroller, the first group to stop sets the mark, and later ones add no
    // second.
    if (index == source->count || rowBudget_->marked)
        return;
    rowBudget_->marked = true;
    Node mark;
    mark.kind = NodeKind::lazyRows;
    // With 500 rows and 40 built, the mark says 40 built and 460 to come. It also names the
    // scroller, so a scroll event on the mark raises the right limit.
    mark.editDetails().rowsToCome =
        RowsToCome{rowBudget_->built, source->count - index, rowBudget_->scroller};
    mark.path = parentPath + ".more";
    children.push_back(std::move(mark));
}

// Whether the row is built: every row outside a list or scroll view; inside
// one, as many as the person scrolled to, and those that bring its scroll
// target into view.
bool ViewRuntime::takeRow(const LazyRows& rows, std::size_t index) {
    if (!rowBudget_)
        return true;
    RowBudget& budget = *rowBudget_;
    // Looks ahead only when the rows are about to stop. With 40 built, a limit of 40 and the
    // target 60 rows further on, the limit becomes 100 plus rowsNearView; a target not among these
    // rows changes nothing.
    if (budget.target && budget.built >= budget.reached)
        for (std::size_t later = index; later < rows.count; ++later)
            if (rows.idAt(later) == *budget.target) {
                budget.reached = budget.built + (later - index) + rowsNearView;
                // Stored as well, so the rows stay built in later renders after the target is no
                // longer asked for.
                rowsReached_[budget.scroller] = budget.reached;
                break;
            }
    if (budget.built >= budget.reached)
        return false;
    // The target is built, so the limit need not be raised for it again.
    if (budget.target && rows.idAt(index) == *budget.target)
        budget.target.reset();
    ++budget.built;
    return true;
}

void ViewRuntime::finishLifecycle() {
    // A path seen in the last render and missing now has disappeared; the handler run is the one
    // from the last render that had it. These go before the appear handlers, so what leaves is
    // done before what comes starts.
    for (const auto& [path, onDisappear] : appeared_)
        if (!lifecycleThisRender_.count(path) && onDisappear)
            beforeFrame(onDisappear);
    for (const auto& [path, handlers] : lifecycleThisRender_)
        if (!appeared_.count(path) && handlers.first)
            beforeFrame(handlers.first);
    appeared_.clear();
    // Paths with an empty disappear handler are stored too: without them the appear handler would
    // run again in each render.
    for (const auto& [path, handlers] : lifecycleThisRender_)
        appeared_[path] = handlers.second;
}

const Node* ViewRuntime::node(const std::string& nodeId) const {
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer)
        if (const Node* found = nodeAt(layer->tree, nodeId))
            return found;
    return nullptr;
}

UiEventResult ViewRuntime::dispatch(const UiEvent& event) {
    // The part before the first dot names the layer; an id without a dot is the layer's own.
    const std::string layerId = event.nodeId.substr(0, event.nodeId.find('.'));
    PresentedLayer* layer = nullptr;
    for (auto& candidate : layers_)
        if (candidate.id() == layerId)
            layer = &candidate;
    if (!layer) {
        // An id that has no layer now but a number already given out belonged to a layer that
        // closed. With nextInstance_ at 4, "L2" is stale while "L9" and "Lx" are unknown.
        int instance = -1;
        if (layerId.size() > 1 && layerId[0] == 'L') {
            const auto [end, error] =
                std::from_chars(layerId.data() + 1, layerId.data() + layerId.size(), instance);
            if (error != std::errc() || end != layerId.data() + layerId.size())
                instance = -1;
        }
        return instance >= 0 && instance < nextInstance_ ? UiEventResult::staleView
                                                         : UiEventResult::unknownNode;
    }
    // These act on a whole layer, so the id must be the layer's and not that of a node in it.
    if (event.kind == UiEventKind::dismissSheet || event.kind == UiEventKind::alertButton ||
        event.kind == UiEventKind::shareCompleted)
        return event.nodeId == layerId ? dispatchToLayer(*layer, event) : UiEventResult::unsupported;
    const Node* target = node(event.nodeId);
    // The clipboard is read after the click, so its paste may come after the button went.
    if (!target)
        return event.kind == UiEventKind::paste ? UiEventResult::staleView : UiEventResult::unknownNode;
    return dispatchToNode(*target, event);
}

UiEventResult ViewRuntime::dispatchToLayer(PresentedLayer& layer, const UiEvent& event) {
    // The panel is no presentation of a view and has no clear to call, so its events go to
    // closeSharePanel before the rules for sheets and alerts apply.
    if (layer.kind == Presentation::Kind::sharePanel) {
        if (event.kind != UiEventKind::shareCompleted && event.kind != UiEventKind::dismissSheet)
            return UiEventResult::unsupported;
        closeSharePanel(event.kind == UiEventKind::shareCompleted);
        return UiEventResult::handled;
    }
    if (event.kind == UiEventKind::shareCompleted)
        return UiEventResult::unsupported;
    if (event.kind == UiEventKind::dismissSheet) {
        if (layer.instance == 0 ||
            (layer.kind != Presentation::Kind::sheet && layer.kind != Presentation::Kind::push))
            return UiEventResult::unsupported;
        if (!layer.allowsSwipeDismiss)
            return UiEventResult::notAllowed;
        // The layer is not removed here: clear changes the state behind the presentation, and the
        // next render finds no request for the layer and dismisses it.
        if (auto clear = layer.request.clear)
            clear();
        return UiEventResult::handled;
    }
    if (layer.kind != Presentation::Kind::alert || layer.instance == 0 || event.index < 0 ||
        event.index >= static_cast<int>(layer.request.alertButtons.size()))
        return UiEventResult::unsupported;
    // Both are copied out before the first call, so the second does not depend on what the action
    // does to the layer. The button's action runs while the alert's state is still set, and only
    // then is it cleared.
    const auto action = layer.request.alertButtons[event.index].action;
    const auto clear = layer.request.clear;
    if (action)
        action();
    if (clear)
        clear();
    return UiEventResult::handled;
}

UiEventResult ViewRuntime::dispatchToNode(const Node& node, const UiEvent& event) {
    // A size report comes from layout and not from the person, so disabled nodes still get theirs.
    if (event.kind != UiEventKind::geometry && (node.disabled || !node.allowsHitTesting))
        return UiEventResult::notAllowed;
    // Takes the handler by value, so it stays alive through the call even if what holds it is
    // replaced meanwhile.
    const auto call = [](std::function<void()> handler) {
        if (!handler)
            return UiEventResult::unsupported;
        handler();
        return UiEventResult::handled;
    };
    switch (event.kind) {
    case UiEventKind::tap:
        // A button without an action still counts as handled: the paste button is one, and its
        // work comes with a later paste event.
        if (node.kind == NodeKind::button || node.kind == NodeKind::link)
            return node.action ? call(node.action) : UiEventResult::handled;
        return call(node.details().onTapGesture);
    case UiEventKind::toggle:
        if (node.kind != NodeKind::toggle || !node.details().isOn)
            return UiEventResult::unsupported;
        node.details().isOn.set(event.flag);
        return UiEventResult::handled;
    case UiEventKind::input:
        if ((node.kind != NodeKind::textField && node.kind != NodeKind::textEditor) ||
            !node.details().textValue)
            return UiEventResult::unsupported;
        node.details().textValue.set(event.text);
        return UiEventResult::handled;
    case UiEventKind::focus:
        if (!node.details().focus)
            return UiEventResult::unsupported;
        node.details().focus.set(event.flag);
        return UiEventResult::handled;
    case UiEventKind::select: {
        if (node.kind == NodeKind::tabView && node.details().selection) {
            // The tag comes from outside, so it is set only if one of the tabs has it; the picker
            // below checks its options in the same way.
            for (const auto& tab : node.children)
                if (tab.details().tabItem && tab.details().tabItem->tag == event.text) {
                    node.details().selection.set(event.text);
                    return UiEventResult::handled;
                }
            return UiEventResult::unsupported;
        }
        if (node.kind != NodeKind::picker || !node.details().selection)
            return UiEventResult::unsupported;
        for (const auto& option : node.details().options)
            if (option.tag == event.text) {
                node.details().selection.set(event.text);
                return UiEventResult::handled;
            }
        return UiEventResult::unsupported;
    }
    case UiEventKind::setDate: {
        const auto seconds = parseNumber(event.text);
        if (node.kind != NodeKind::datePicker || !node.details().date || !seconds)
            return UiEventResult::unsupported;
        node.details().date.set(platform::Date{*seconds});
        return UiEventResult::handled;
    }
    case UiEventKind::dragChanged:
    case UiEventKind::dragEnded: {
        if (!node.details().drag)
            return UiEventResult::unsupported;
        const auto handler = event.kind == UiEventKind::dragChanged ? node.details().drag->onChanged
                                                                    : node.details().drag->onEnded;
        // A drag may listen for just one of the two phases; the other is accepted and calls
        // nothing.
        if (handler)
            handler(event.size);
        return UiEventResult::handled;
    }
    case UiEventKind::swipeAction:
        if (event.index < 0 || event.index >= static_cast<int>(node.details().swipeActions.size()))
            return UiEventResult::unsupported;
        return call(node.details().swipeActions[event.index].action);
    case UiEventKind::refresh:
        return call(node.details().refresh);
    case UiEventKind::accessibilityAction:
        // Of several actions with one name, the first is run.
        for (const auto& action : node.accessibility.actions)
            if (action.name == event.text)
                return call(action.action);
        return UiEventResult::unsupported;
    case UiEventKind::geometry: {
        if (!node.details().onGeometryChange)
            return UiEventResult::unsupported;
        auto& last = reportedSizes_[node.path];
        // The same size again calls nothing. Without this, a handler that changes state would
        // bring a render, a new report and the handler again without end.
        if (last == event.size)
            return UiEventResult::handled;
        last = event.size;
        const auto handler = node.details().onGeometryChange;
        handler(event.size);
        return UiEventResult::handled;
    }
    case UiEventKind::paste: {
        if (!node.details().onPaste)
            return UiEventResult::unsupported;
        // An empty text still calls the handler, with no items, so it can tell that there was
        // nothing to paste.
        std::vector<std::string> items;
        if (!event.text.empty())
            items.push_back(event.text);
        actor_.post([handler = node.details().onPaste, items = std::move(items)] { handler(items); });
        return UiEventResult::handled;
    }
    case UiEventKind::scroll: {
        // The page asks for the rows up to the one the person scrolled to.
        const auto& toCome = node.details().rowsToCome;
        if (!toCome || event.index < 0)
            return UiEventResult::unsupported;
        auto& reached = rowsReached_[toCome->scroller];
        // The limit only grows: at 40, an event for 60 raises it and renders, while a late one for
        // 30 changes nothing and rows already built stay.
        if (static_cast<std::size_t>(event.index) > reached) {
            reached = static_cast<std::size_t>(event.index);
            invalidator()();
        }
        return UiEventResult::handled;
    }
    case UiEventKind::pickPhoto:
        if (node.kind != NodeKind::photoPicker || !node.details().photoSelection || !event.data)
            return UiEventResult::unsupported;
        node.details().photoSelection.set(PhotoPickerItem(*event.data));
        return UiEventResult::handled;
    case UiEventKind::dismissSheet:
    case UiEventKind::alertButton:
    case UiEventKind::shareCompleted:
        // dispatch has sent these to the layer before a node is looked up; they are listed so that
        // the switch names every kind.
        break;
    }
    return UiEventResult::unsupported;
}

void ViewRuntime::setColorScheme(ColorScheme scheme) {
    // Changed on the root environment, which views read while they render, so the new value
    // reaches them with the render asked for next.
    environment_.set(colorSchemeKey, scheme);
    invalidator()();
}

void ViewRuntime::setScenePhase(ScenePhase phase) {
    environment_.set(scenePhaseKey, phase);
    invalidator()();
}

platform::Subscription ViewRuntime::onRender(std::function<void()> listener) {
    // Numbers are not used twice, so ending an old subscription cannot remove a listener added
    // later.
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    std::weak_ptr<Invalidator> weak = invalidator_;
    return platform::Subscription([weak, id] {
        if (const auto strong = weak.lock(); strong && strong->runtime)
            strong->runtime->listeners_.erase(id);
    });
}

} // namespace platform::ui
