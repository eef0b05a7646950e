#include "Platform/UI/ViewRuntime.h"

#include "Platform/UI/Views.h"

#include <charconv>
#include <cmath>

namespace platform::ui {
namespace {

const EnvironmentKey<bool> hitTestingKey{"ui.hitTesting", true};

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

// The modifiers and attributes applied to a view node carry over to its body.
void mergeOuter(Node& inner, Node&& outer) {
    for (auto& modifier : outer.modifiers)
        inner.modifiers.push_back(std::move(modifier));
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
    inner.disabled = inner.disabled || outer.disabled;
    inner.allowsHitTesting = inner.allowsHitTesting && outer.allowsHitTesting;
    if (outer.id)
        inner.id = outer.id;
    inner.onAppear = chained(std::move(inner.onAppear), std::move(outer.onAppear));
    inner.onDisappear = chained(std::move(inner.onDisappear), std::move(outer.onDisappear));
    if (outer.onGeometryChange)
        inner = std::move(inner).onGeometryChangeDo(std::move(outer.onGeometryChange));
    if (outer.onTapGesture)
        inner.onTapGesture = std::move(outer.onTapGesture);
    if (outer.drag)
        inner.drag = std::move(outer.drag);
    for (auto& presentation : outer.presentations)
        inner.presentations.push_back(std::move(presentation));
    if (!inner.navigationTitle && outer.navigationTitle) {
        inner.navigationTitle = std::move(outer.navigationTitle);
        inner.titleDisplayMode = outer.titleDisplayMode;
    }
    inner.navigationBarHidden = inner.navigationBarHidden || outer.navigationBarHidden;
    if (outer.listRow)
        inner.listRow = outer.listRow;
    for (auto& item : outer.toolbar)
        inner.toolbar.push_back(std::move(item));
    if (outer.tabItem)
        inner.tabItem = std::move(outer.tabItem);
    inner.interactiveDismissDisabled = inner.interactiveDismissDisabled || outer.interactiveDismissDisabled;
    if (!outer.swipeActions.empty())
        inner.swipeActions = std::move(outer.swipeActions);
    if (outer.refresh)
        inner.refresh = std::move(outer.refresh);
    if (outer.scrollTarget)
        inner.scrollTarget = std::move(outer.scrollTarget);
}

std::string childSegment(const Node& child, std::size_t index) {
    if (!child.id)
        return std::to_string(index);
    std::string segment = "k";
    static const char* hex = "0123456789ABCDEF";
    for (const unsigned char c : *child.id) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            segment += static_cast<char>(c);
        } else {
            segment += '~';
            segment += hex[c >> 4];
            segment += hex[c & 15];
        }
    }
    return segment;
}

// The title and toolbar items that a navigation stack's content declares.
void hoistNavigation(Node& stack, Node& node, bool isRoot) {
    if (!isRoot && node.kind == NodeKind::navigationStack)
        return;
    if (!isRoot) {
        if (!stack.navigationTitle && node.navigationTitle) {
            stack.navigationTitle = node.navigationTitle;
            stack.titleDisplayMode = node.titleDisplayMode;
        }
        stack.navigationBarHidden = stack.navigationBarHidden || node.navigationBarHidden;
        for (auto& item : node.toolbar)
            stack.toolbar.push_back(std::move(item));
        node.toolbar.clear();
    }
    for (auto& child : node.children)
        hoistNavigation(stack, child, false);
}

std::string backTitle(const std::string& locale) {
    return locale.rfind("zh", 0) == 0 ? "返回" : "Back";
}

std::optional<double> parseNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

struct ViewRuntime::Invalidator {
    ViewRuntime* runtime;
};

ViewRuntime::ViewRuntime(platform::MainActor& actor, std::function<Node()> root,
                         EnvironmentValues environment)
    : actor_(actor), root_(std::move(root)), environment_(std::move(environment)),
      invalidator_(std::make_shared<Invalidator>(Invalidator{this})) {
    std::weak_ptr<Invalidator> weak = invalidator_;
    environment_.set(shareSheetKey,
                     ShareSheetAction{[weak](std::string text, std::function<void()> onCompleted) {
                         const auto strong = weak.lock();
                         return strong && strong->runtime &&
                                strong->runtime->showSharePanel(std::move(text), std::move(onCompleted));
                     }});
}

ViewRuntime::~ViewRuntime() {
    invalidator_->runtime = nullptr;
}

std::function<void()> ViewRuntime::invalidator() {
    std::weak_ptr<Invalidator> weak = invalidator_;
    return [weak] {
        const auto strong = weak.lock();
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
    afterRenderJobs_.push_back(std::move(job));
}

void ViewRuntime::render() {
    renderScheduled_ = false;
    visitedComponents_.clear();
    lifecycleThisRender_.clear();
    const std::size_t nodesByIdBefore = nodesById_.size();
    nodesById_.clear();
    linksThisRender_.clear();
    tabsThisRender_.clear();
    if (layers_.empty())
        layers_.push_back(PresentedLayer{});
    // The share panel is no presentation of a view: it goes back on top once the views' layers are settled.
    if (layers_.size() > 1 && layers_.back().kind == Presentation::Kind::sharePanel)
        layers_.pop_back();

    std::vector<Request> requests;
    layers_[0].tree = root_();
    resolve(layers_[0].tree, layers_[0].id(), environment_, layers_[0], requests);

    std::size_t index = 1;
    while (true) {
        const Request* firstActive = requests.empty() ? nullptr : &requests.front();
        std::vector<Request> next;
        if (index < layers_.size()) {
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
            layer.instance = nextInstance_++;
            layers_.push_back(std::move(layer));
            layerKeys_.push_back(firstActive->key);
            resolveLayerContent(layers_.back(), *firstActive, next);
            carryOverPastPush(requests, *firstActive, next);
        }
        requests = std::move(next);
        ++index;
    }
    if (share_)
        layers_.push_back(sharePanelLayer());
    // A link that went takes its pushed state along; shown again it does not push by itself.
    std::erase_if(pushedLinks_, [this](const std::string& link) { return !linksThisRender_.count(link); });
    std::erase_if(shownTabs_, [this](const std::string& tab) { return !tabsThisRender_.count(tab); });

    nodesById_.reserve(nodesByIdBefore);
    for (auto& layer : layers_)
        indexNodes(layer.tree, layer.id());
    for (auto it = reportedSizes_.begin(); it != reportedSizes_.end();) {
        const Node* shown = node(it->first);
        it = shown && shown->onGeometryChange ? std::next(it) : reportedSizes_.erase(it);
    }
    for (auto it = components_.begin(); it != components_.end();)
        it = visitedComponents_.count(it->first) ? std::next(it) : components_.erase(it);
    finishLifecycle();
    ++generation_;

    for (auto& job : std::exchange(afterRenderJobs_, {}))
        actor_.post(std::move(job));
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        listener();
}

void ViewRuntime::resolveLayerContent(PresentedLayer& layer, const Request& request,
                                      std::vector<Request>& requests) {
    layer.kind = request.presentation.kind;
    layer.request = request.presentation;
    layer.allowsSwipeDismiss = true;
    layer.tree = Node{};
    if (layer.kind == Presentation::Kind::alert || !request.presentation.content)
        return;
    EnvironmentValues environment = request.environment;
    environment.set(dismissKey, DismissAction{request.presentation.clear});
    layer.tree = request.presentation.content();
    resolve(layer.tree, layer.id(), environment, layer, requests);
}

// A pushed page covers its stack without being modal: what the views under it
// present (a sheet, an alert) still comes up, above the page.
void ViewRuntime::carryOverPastPush(const std::vector<Request>& requests, const Request& shown,
                                    std::vector<Request>& next) {
    if (shown.presentation.kind != Presentation::Kind::push)
        return;
    for (const auto& request : requests)
        if (request.key != shown.key && request.presentation.kind != Presentation::Kind::push)
            next.push_back(request);
}

void ViewRuntime::dismissLayersFrom(std::size_t index) {
    while (layers_.size() > index) {
        if (auto onDismiss = layers_.back().request.onDismiss)
            afterRender(std::move(onDismiss));
        layers_.pop_back();
        layerKeys_.pop_back();
    }
}

bool ViewRuntime::showSharePanel(std::string text, std::function<void()> onCompleted) {
    share_ = ShareRequest{nextInstance_++, std::move(text), std::move(onCompleted)};
    invalidator()();
    return true;
}

void ViewRuntime::closeSharePanel(bool completed) {
    if (!share_)
        return;
    auto onCompleted = std::exchange(share_, std::nullopt)->onCompleted;
    if (completed && onCompleted)
        actor_.post(std::move(onCompleted));
    invalidator()();
}

PresentedLayer ViewRuntime::sharePanelLayer() {
    PresentedLayer layer;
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
    layer.request.alertButtons = {AlertButton{texts.copy, ButtonRole::none, complete},
                                  AlertButton{texts.cancel, ButtonRole::cancel, cancel}};
    layer.tree = vstack({platform::ui::text(share_->text).textSelectable(),
                         hstack({button(texts.copy, complete), button(texts.cancel, cancel)})});
    std::vector<Request> none;
    resolve(layer.tree, layer.id(), environment_, layer, none);
    return layer;
}

void ViewRuntime::resolveNavigationLink(Node& link, const std::string& path,
                                        const EnvironmentValues& environment,
                                        std::vector<Request>& requests) {
    linksThisRender_.insert(path);
    std::weak_ptr<Invalidator> weak = invalidator_;
    const auto setPushed = [weak, path](bool pushed) {
        const auto strong = weak.lock();
        if (!strong || !strong->runtime)
            return;
        auto& links = strong->runtime->pushedLinks_;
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
    page.content = [destination = link.pushedPage, back = backTitle(environment.get(localeKey)),
                    goBack = page.clear] {
        return navigationStack(destination())
            .toolbarItem(ToolbarPlacement::topBarLeading,
                         button("‹ " + back, goBack).accessibilityIdentifier("navigation-back"));
    };
    requests.push_back(Request{std::move(page), environment, path + "|push"});
}

// A tab's content is built once the tab is first selected, as the phone does,
// and with every render after, so its state lasts across switches; until then
// only its tab item stands in the tree.
void ViewRuntime::holdBackUnshownTabs(Node& tabView, const std::string& path) {
    if (!tabView.selection)
        return;
    const std::string selected = tabView.selection.get();
    for (auto& tab : tabView.children) {
        if (!tab.tabItem)
            continue;
        const std::string key = path + '|' + tab.tabItem->tag;
        if (tab.tabItem->tag == selected)
            shownTabs_.insert(key);
        if (shownTabs_.count(key)) {
            tabsThisRender_.insert(key);
            continue;
        }
        Node held;
        held.tabItem = std::move(tab.tabItem);
        held.id = std::move(tab.id);
        tab = std::move(held);
    }
}

void ViewRuntime::resolveComponent(Node& node, const std::string& path, EnvironmentValues& environment) {
    while (node.kind == NodeKind::component && node.component) {
        const auto component = node.component;
        const std::string key = path + '#' + component->typeName;
        auto& storage = components_[key];
        if (!storage)
            storage = std::make_shared<ComponentStorage>();
        visitedComponents_.insert(key);
        ViewContext context(storage, environment, *this);
        Node body = component->body(context);
        for (const auto& [name, value] : body.environment)
            environment.setErased(name, value);
        node.environment.clear();
        mergeOuter(body, std::move(node));
        node = std::move(body);
    }
}

void ViewRuntime::resolve(Node& node, const std::string& path, EnvironmentValues environment,
                          PresentedLayer& layer, std::vector<Request>& requests) {
    for (const auto& [name, value] : node.environment)
        environment.setErased(name, value);
    resolveComponent(node, path, environment);
    node.path = path;
    if (!environment.get(isEnabledKey))
        node.disabled = true;
    if (node.disabled)
        environment.set(isEnabledKey, false);
    if (!environment.get(hitTestingKey))
        node.allowsHitTesting = false;
    if (!node.allowsHitTesting)
        environment.set(hitTestingKey, false);

    if (node.kind == NodeKind::button && node.sharedText)
        node.action = [share = environment.get(shareSheetKey), text = *node.sharedText] {
            share.present(text);
        };
    if ((node.kind == NodeKind::button || node.kind == NodeKind::photoPicker) && node.customButtonStyle &&
        !node.children.empty()) {
        ButtonStyleConfiguration configuration{std::move(node.children.front()), node.role, false,
                                               !node.disabled};
        Node styled = node.customButtonStyle(configuration);
        node.children.clear();
        node.children.push_back(std::move(styled));
        node.customButtonStyle = nullptr;
    }
    if (node.kind == NodeKind::link && node.destination)
        node.action = [open = environment.get(openURLKey), url = *node.destination] { open(url); };
    if (node.kind == NodeKind::button && node.pushedPage)
        resolveNavigationLink(node, path, environment, requests);
    if (node.kind == NodeKind::tabView)
        holdBackUnshownTabs(node, path);
    for (std::size_t i = 0; i < node.modifiers.size(); ++i)
        if (auto* layerModifier = std::get_if<LayerModifier>(&node.modifiers[i]))
            for (auto& child : layerModifier->layer)
                resolve(child, path + ".m" + std::to_string(i), environment, layer, requests);
    for (std::size_t i = 0; i < node.toolbar.size(); ++i)
        for (auto& child : node.toolbar[i].content)
            resolve(child, path + ".t" + std::to_string(i), environment, layer, requests);
    for (std::size_t i = 0; i < node.children.size(); ++i)
        resolve(node.children[i], path + '.' + childSegment(node.children[i], i), environment, layer,
                requests);

    for (std::size_t i = 0; i < node.presentations.size(); ++i) {
        const auto& presentation = node.presentations[i];
        if (presentation.isActive)
            requests.push_back(Request{presentation, environment,
                                       path + '|' + std::to_string(i) + '|' + presentation.itemKey});
    }
    if (node.interactiveDismissDisabled)
        layer.allowsSwipeDismiss = false;
    if (node.kind == NodeKind::navigationStack)
        hoistNavigation(node, node, true);
    // Taken over: the handlers may hold much (a view's fetched lists), and only the runtime calls them.
    if (node.onAppear || node.onDisappear)
        lifecycleThisRender_[path] = {std::move(node.onAppear), std::move(node.onDisappear)};
}

void ViewRuntime::indexNodes(Node& node, const std::string& layerId) {
    nodesById_[std::string_view(node.path)] = &node;
    for (auto& modifier : node.modifiers)
        if (auto* layerModifier = std::get_if<LayerModifier>(&modifier))
            for (auto& child : layerModifier->layer)
                indexNodes(child, layerId);
    for (auto& item : node.toolbar)
        for (auto& child : item.content)
            indexNodes(child, layerId);
    for (auto& child : node.children)
        indexNodes(child, layerId);
}

void ViewRuntime::finishLifecycle() {
    for (const auto& [path, onDisappear] : appeared_)
        if (!lifecycleThisRender_.count(path) && onDisappear)
            afterRender(onDisappear);
    for (const auto& [path, handlers] : lifecycleThisRender_)
        if (!appeared_.count(path) && handlers.first)
            afterRender(handlers.first);
    appeared_.clear();
    for (const auto& [path, handlers] : lifecycleThisRender_)
        appeared_[path] = handlers.second;
}

const Node* ViewRuntime::node(const std::string& nodeId) const {
    const auto found = nodesById_.find(nodeId);
    return found == nodesById_.end() ? nullptr : found->second;
}

UiEventResult ViewRuntime::dispatch(const UiEvent& event) {
    const std::string layerId = event.nodeId.substr(0, event.nodeId.find('.'));
    PresentedLayer* layer = nullptr;
    for (auto& candidate : layers_)
        if (candidate.id() == layerId)
            layer = &candidate;
    if (!layer) {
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
        if (auto clear = layer.request.clear)
            clear();
        return UiEventResult::handled;
    }
    if (layer.kind != Presentation::Kind::alert || layer.instance == 0 || event.index < 0 ||
        event.index >= static_cast<int>(layer.request.alertButtons.size()))
        return UiEventResult::unsupported;
    const auto action = layer.request.alertButtons[event.index].action;
    const auto clear = layer.request.clear;
    if (action)
        action();
    if (clear)
        clear();
    return UiEventResult::handled;
}

UiEventResult ViewRuntime::dispatchToNode(const Node& node, const UiEvent& event) {
    if (event.kind != UiEventKind::geometry && (node.disabled || !node.allowsHitTesting))
        return UiEventResult::notAllowed;
    const auto call = [](std::function<void()> handler) {
        if (!handler)
            return UiEventResult::unsupported;
        handler();
        return UiEventResult::handled;
    };
    switch (event.kind) {
    case UiEventKind::tap:
        if (node.kind == NodeKind::button || node.kind == NodeKind::link)
            return node.action ? call(node.action) : UiEventResult::handled;
        return call(node.onTapGesture);
    case UiEventKind::toggle:
        if (node.kind != NodeKind::toggle || !node.isOn)
            return UiEventResult::unsupported;
        node.isOn.set(event.flag);
        return UiEventResult::handled;
    case UiEventKind::input:
        if ((node.kind != NodeKind::textField && node.kind != NodeKind::textEditor) || !node.textValue)
            return UiEventResult::unsupported;
        node.textValue.set(event.text);
        return UiEventResult::handled;
    case UiEventKind::focus:
        if (!node.focus)
            return UiEventResult::unsupported;
        node.focus.set(event.flag);
        return UiEventResult::handled;
    case UiEventKind::select: {
        if (node.kind == NodeKind::tabView && node.selection) {
            for (const auto& tab : node.children)
                if (tab.tabItem && tab.tabItem->tag == event.text) {
                    node.selection.set(event.text);
                    return UiEventResult::handled;
                }
            return UiEventResult::unsupported;
        }
        if (node.kind != NodeKind::picker || !node.selection)
            return UiEventResult::unsupported;
        for (const auto& option : node.options)
            if (option.tag == event.text) {
                node.selection.set(event.text);
                return UiEventResult::handled;
            }
        return UiEventResult::unsupported;
    }
    case UiEventKind::setDate: {
        const auto seconds = parseNumber(event.text);
        if (node.kind != NodeKind::datePicker || !node.date || !seconds)
            return UiEventResult::unsupported;
        node.date.set(platform::Date{*seconds});
        return UiEventResult::handled;
    }
    case UiEventKind::dragChanged:
    case UiEventKind::dragEnded: {
        if (!node.drag)
            return UiEventResult::unsupported;
        const auto handler =
            event.kind == UiEventKind::dragChanged ? node.drag->onChanged : node.drag->onEnded;
        if (handler)
            handler(event.size);
        return UiEventResult::handled;
    }
    case UiEventKind::swipeAction:
        if (event.index < 0 || event.index >= static_cast<int>(node.swipeActions.size()))
            return UiEventResult::unsupported;
        return call(node.swipeActions[event.index].action);
    case UiEventKind::refresh:
        return call(node.refresh);
    case UiEventKind::accessibilityAction:
        for (const auto& action : node.accessibility.actions)
            if (action.name == event.text)
                return call(action.action);
        return UiEventResult::unsupported;
    case UiEventKind::geometry: {
        if (!node.onGeometryChange)
            return UiEventResult::unsupported;
        auto& last = reportedSizes_[node.path];
        if (last == event.size)
            return UiEventResult::handled;
        last = event.size;
        const auto handler = node.onGeometryChange;
        handler(event.size);
        return UiEventResult::handled;
    }
    case UiEventKind::paste: {
        if (!node.onPaste)
            return UiEventResult::unsupported;
        std::vector<std::string> items;
        if (!event.text.empty())
            items.push_back(event.text);
        actor_.post([handler = node.onPaste, items = std::move(items)] { handler(items); });
        return UiEventResult::handled;
    }
    case UiEventKind::pickPhoto:
        if (node.kind != NodeKind::photoPicker || !node.photoSelection || !event.data)
            return UiEventResult::unsupported;
        node.photoSelection.set(PhotoPickerItem(*event.data));
        return UiEventResult::handled;
    case UiEventKind::dismissSheet:
    case UiEventKind::alertButton:
    case UiEventKind::shareCompleted:
        break;
    }
    return UiEventResult::unsupported;
}

void ViewRuntime::setColorScheme(ColorScheme scheme) {
    environment_.set(colorSchemeKey, scheme);
    invalidator()();
}

void ViewRuntime::setScenePhase(ScenePhase phase) {
    environment_.set(scenePhaseKey, phase);
    invalidator()();
}

platform::Subscription ViewRuntime::onRender(std::function<void()> listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    std::weak_ptr<Invalidator> weak = invalidator_;
    return platform::Subscription([weak, id] {
        if (const auto strong = weak.lock(); strong && strong->runtime)
            strong->runtime->listeners_.erase(id);
    });
}

} // namespace platform::ui
