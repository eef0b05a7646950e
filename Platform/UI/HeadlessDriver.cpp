/*
 * Plays a person's part against a ViewRuntime: lookups walk the trees of the shown layers and
 * return node paths, and gestures become UiEvents addressed to such a path or to a layer's id.
 * Events go out through send(), which dispatches one and then runs the main actor until idle, so
 * the next lookup sees the settled tree. Scrolling is a loop of lookups and scroll events that
 * ends when a round makes no progress.
 */
#include "Platform/UI/HeadlessDriver.h"

#include <cmath>
#include <stdexcept>

namespace platform::ui {
namespace {

// Visits a node before its descendants, and those in the order layer modifiers, toolbar items,
// children. An ancestor that matches thus comes before any match inside it.
template <class Match> void collect(const Node& node, const Match& match, std::vector<std::string>& found) {
    if (match(node))
        found.push_back(node.path);
    for (const auto& modifier : node.modifiers)
        if (const auto* layer = std::get_if<LayerModifier>(&modifier))
            for (const auto& child : layer->layer)
                collect(child, match, found);
    for (const auto& item : node.details().toolbar)
        for (const auto& child : item.content)
            collect(child, match, found);
    for (const auto& child : node.children)
        collect(child, match, found);
}

// The top layer is the last in the list, so the walk runs backwards and the first entry found
// belongs to the topmost layer with a match.
template <class Match> std::vector<std::string> collectAll(const ViewRuntime& runtime, const Match& match) {
    std::vector<std::string> found;
    const auto& layers = runtime.layers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        collect(layer->tree, match, found);
    return found;
}

// The action keeps a reference to the vector, not a copy, so the vector has to outlive every
// holder of the environment.
EnvironmentValues recordingOpenedURLs(EnvironmentValues environment, std::vector<platform::Url>& opened) {
    environment.set(openURLKey,
                    OpenURLAction{[&opened](const platform::Url& url) { opened.push_back(url); }});
    return environment;
}

// The path up to its last dot: "0.2.1" gives "0.2". An id without a dot gives an empty string,
// which ends the climb in tap().
std::string parentOf(const std::string& id) {
    const auto dot = id.rfind('.');
    return dot == std::string::npos ? std::string() : id.substr(0, dot);
}

} // namespace

// openedURLs_ is declared before runtime_, so it exists when the runtime receives the environment
// that refers to it, and it is destroyed after the runtime. The order of the two members must
// stay. The first render is settled here, so lookups work at once.
HeadlessDriver::HeadlessDriver(platform::MainActor& actor, std::function<Node()> root,
                               EnvironmentValues environment)
    : actor_(actor),
      runtime_(actor, std::move(root), recordingOpenedURLs(std::move(environment), openedURLs_)) {
    runtime_.render();
    runUntilIdle();
}

void HeadlessDriver::runUntilIdle() {
    actor_.runUntilIdle();
}
void HeadlessDriver::advance(double seconds) {
    actor_.advance(seconds);
}

std::optional<std::string> HeadlessDriver::find(const std::string& identifier) const {
    auto found = findAll(identifier);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<std::string> HeadlessDriver::findAll(const std::string& identifier) const {
    return collectAll(runtime_,
                      [&](const Node& node) { return node.accessibility.identifier == identifier; });
}

// Compares the whole text, and only for the kinds listed. A button does not match by itself, but a
// text node inside it does, and tap() climbs from there. A navigation stack without a title
// matches nothing, not even an empty string.
std::optional<std::string> HeadlessDriver::findText(const std::string& wanted) const {
    auto found = collectAll(runtime_, [&](const Node& node) {
        switch (node.kind) {
        case NodeKind::text:
        case NodeKind::label:
        case NodeKind::toggle:
        case NodeKind::picker:
        case NodeKind::section:
        case NodeKind::contentUnavailable:
            return node.text == wanted;
        case NodeKind::navigationStack:
            return node.details().navigationTitle == wanted;
        default:
            return false;
        }
    });
    if (found.empty())
        return std::nullopt;
    return found.front();
}

const Node& HeadlessDriver::node(const std::string& id) const {
    if (const Node* found = runtime_.node(id))
        return *found;
    throw std::out_of_range("no node " + id);
}

const Node& HeadlessDriver::nodeWith(const std::string& identifier) const {
    const auto id = find(identifier);
    if (!id)
        throw std::out_of_range("no node identified " + identifier);
    return node(*id);
}

std::string HeadlessDriver::readText(const std::string& id) const {
    return node(id).readableText();
}

// The result is that of the dispatch alone; work the event started runs afterwards and does not
// change it.
UiEventResult HeadlessDriver::send(UiEvent event) {
    const UiEventResult result = runtime_.dispatch(event);
    runUntilIdle();
    return result;
}

// Climbs from the node to the nearest button, link or tap handler, as a lookup by text often lands
// on a label inside one. For "0.1.0" it tries "0.1.0", "0.1" and then "0"; a path that names no
// node is passed over.
UiEventResult HeadlessDriver::tap(const std::string& id) {
    for (std::string current = id; !current.empty(); current = parentOf(current)) {
        const Node* candidate = runtime_.node(current);
        if (candidate && (candidate->kind == NodeKind::button || candidate->kind == NodeKind::link ||
                          candidate->details().onTapGesture))
            return send(UiEvent{current, UiEventKind::tap});
    }
    // Nothing on the way up takes a tap, so the event goes to the id as given and the runtime
    // decides the result.
    return send(UiEvent{id, UiEventKind::tap});
}

// An input event carries the field's whole new text, not the keys pressed, so the typed part is
// appended to the current value: "ab" with "c" typed sends "abc". Throws when the id names no
// node.
UiEventResult HeadlessDriver::type(const std::string& id, const std::string& typed) {
    const Node& field = node(id);
    const std::string current = field.details().textValue ? field.details().textValue.get() : std::string();
    return send(UiEvent{id, UiEventKind::input, current + typed});
}

// Pasting into a field is the same input event as typing; the paste event itself is sent by
// pasteFromClipboard().
UiEventResult HeadlessDriver::paste(const std::string& id, const std::string& pasted) {
    return type(id, pasted);
}

UiEventResult HeadlessDriver::setToggle(const std::string& id, bool isOn) {
    UiEvent event{id, UiEventKind::toggle};
    event.flag = isOn;
    return send(event);
}

UiEventResult HeadlessDriver::pickPhoto(const std::string& id, platform::Data data) {
    UiEvent event{id, UiEventKind::pickPhoto};
    event.data = std::make_shared<const platform::Data>(std::move(data));
    return send(event);
}

UiEventResult HeadlessDriver::select(const std::string& id, const std::string& tag) {
    return send(UiEvent{id, UiEventKind::select, tag});
}

UiEventResult HeadlessDriver::drag(const std::string& id, Size translation) {
    const Node& target = node(id);
    // A movement shorter than the minimum distance never becomes a drag. A translation of 3 by 4
    // is 5 long, so with a minimum of 10 no event is sent and the result is still handled.
    if (target.details().drag &&
        std::hypot(translation.width, translation.height) < target.details().drag->minimumDistance)
        return UiEventResult::handled;
    UiEvent event{id, UiEventKind::dragChanged};
    event.size = translation;
    const UiEventResult result = send(event);
    // A drag that was not accepted gets no end event either.
    if (result != UiEventResult::handled)
        return result;
    event.kind = UiEventKind::dragEnded;
    return send(event);
}

// The event names the action by its position, so the title is looked up first. Of two actions with
// the same title the first is taken; an unknown title sends nothing.
UiEventResult HeadlessDriver::swipeAction(const std::string& id, const std::string& title) {
    const auto& actions = node(id).details().swipeActions;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].title == title) {
            UiEvent event{id, UiEventKind::swipeAction};
            event.index = static_cast<int>(i);
            return send(event);
        }
    return UiEventResult::unsupported;
}

UiEventResult HeadlessDriver::pullToRefresh(const std::string& id) {
    return send(UiEvent{id, UiEventKind::refresh});
}

UiEventResult HeadlessDriver::reportSize(const std::string& id, Size size) {
    UiEvent event{id, UiEventKind::geometry};
    event.size = size;
    return send(event);
}

UiEventResult HeadlessDriver::pasteFromClipboard(const std::string& id, const std::string& clipboard) {
    return send(UiEvent{id, UiEventKind::paste, clipboard});
}

std::optional<std::string>
HeadlessDriver::scrollUntil(const std::function<std::optional<std::string>()>& look) {
    // The list scrolled last and the rows it had built then. Meeting the same pair again means the
    // last scroll achieved nothing, which keeps the loop from running forever.
    std::pair<std::string, std::size_t> last;
    while (true) {
        if (auto found = look())
            return found;
        // Collected anew each round, as a scroll can finish one list and leave another one first.
        const auto ends =
            collectAll(runtime_, [](const Node& node) { return node.details().rowsToCome.has_value(); });
        if (ends.empty())
            return std::nullopt;
        const std::size_t built = node(ends.front()).details().rowsToCome->built;
        // A list that builds no more rows when scrolled is at its end.
        if (last == std::pair(ends.front(), built))
            return std::nullopt;
        last = {ends.front(), built};
        UiEvent event{ends.front(), UiEventKind::scroll};
        // Points rowsNearView past the count of built rows, beyond what the list has so far.
        event.index = static_cast<int>(built + ViewRuntime::rowsNearView);
        if (send(event) != UiEventResult::handled)
            return std::nullopt;
    }
}

std::optional<std::string> HeadlessDriver::scrollTo(const std::string& identifier) {
    return scrollUntil([&] { return find(identifier); });
}

std::optional<std::string> HeadlessDriver::scrollToText(const std::string& text) {
    return scrollUntil([&] { return findText(text); });
}

// This look never finds anything, so the loop stops only when no rows are to come, a scroll builds
// none or a scroll is not handled.
void HeadlessDriver::scrollToEnd() {
    scrollUntil([] { return std::nullopt; });
}

// Sent to the top layer whatever its kind; the runtime decides whether it may go.
UiEventResult HeadlessDriver::dismissSheet() {
    return send(UiEvent{topLayer().id(), UiEventKind::dismissSheet});
}

// Searches downwards for a pushed layer, passing over layers of other kinds above it. Leaving a
// page uses the same event as dismissing a sheet, addressed to the page's layer.
UiEventResult HeadlessDriver::goBack() {
    const auto& layers = runtime_.layers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        if (layer->kind == Presentation::Kind::push)
            return send(UiEvent{layer->id(), UiEventKind::dismissSheet});
    return UiEventResult::unsupported;
}

// Only the top layer is asked. A title that none of its buttons has sends nothing and gives
// unsupported.
UiEventResult HeadlessDriver::answerAlert(const std::string& buttonTitle) {
    const auto& layer = topLayer();
    const auto& buttons = layer.request.alertButtons;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].title == buttonTitle) {
            UiEvent event{layer.id(), UiEventKind::alertButton};
            event.index = static_cast<int>(i);
            return send(event);
        }
    return UiEventResult::unsupported;
}

} // namespace platform::ui
