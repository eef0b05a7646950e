#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Url.h"
#include "Platform/UI/Binding.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Environment.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Layout.h"
#include "Platform/UI/PhotoPickerItem.h"
#include "Platform/UI/Shape.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform::ui {

class ViewContext;
struct Node;

enum class NodeKind {
    vstack,
    hstack,
    zstack,
    spacer,
    text,
    label,
    symbol,
    image,
    shape,
    button,
    link,
    toggle,
    textField,
    textEditor,
    picker,
    datePicker,
    progress,
    scrollView,
    lazyGrid,
    list,
    section,
    form,
    contentUnavailable,
    tabView,
    navigationStack,
    component,
    photoPicker,
    lazyRows // rows built only as they come near view; once resolved, where the built ones end
};

enum class ButtonRole { none, cancel, destructive };
enum class ButtonStyleKind { automatic, plain, bordered, borderedProminent, borderless, custom };
enum class PickerStyle { menu, segmented };
enum class ListStyle { plain, insetGrouped };
enum class DatePickerComponents { date, hourAndMinute, dateAndHourMinute };
enum class Axis { vertical, horizontal };
enum class TitleDisplayMode { automatic, inlineTitle, large };

// How a row sits in a grouped list's section: its own insets in place of the
// section's, no row background, no separator lines above or below it.
struct ListRowStyle {
    std::optional<EdgeInsets> insets;
    bool clearBackground = false;
    bool separatorHidden = false;
};
enum class ToolbarPlacement { topBarLeading, topBarTrailing, principal, bottomBar };
enum class SwipeEdge { leading, trailing };

struct ButtonStyleConfiguration;
// A custom button look: builds the drawn label from the plain one.
using ButtonStyle = std::function<Node(const ButtonStyleConfiguration&)>;

struct GridItem {
    double minimum = 10;
    double maximum = infinity;
    double spacing = 8;
};

struct PickerOption {
    std::string tag;
    std::string title;
};

struct SwipeAction {
    std::string title;
    std::string symbol;
    ButtonRole role = ButtonRole::none;
    std::function<void()> action;
};

struct NamedAccessibilityAction {
    std::string name;
    std::function<void()> action;
};

struct Accessibility {
    std::optional<std::string> identifier;
    std::optional<std::string> label;
    std::optional<std::string> value;
    bool isSelected = false;
    bool isHeader = false;
    bool hidden = false;
    bool combinesChildren = false;
    std::vector<NamedAccessibilityAction> actions;
};

struct ToolbarItem {
    ToolbarPlacement placement = ToolbarPlacement::topBarTrailing;
    std::vector<Node> content;
};

struct TabItem {
    std::string title;
    std::string symbol;
    std::string tag;
    std::optional<std::string> badge;
};

// Where a scroll view should bring an element: the element's id and the
// anchor; a new serial asks again for the same id.
struct ScrollTarget {
    std::string id;
    Alignment anchor;
    int serial = 0;
    bool operator==(const ScrollTarget&) const = default;
};

// A drag is recognised only once it has moved minimumDistance points from
// where it began; a shorter movement stays a tap.
struct DragGesture {
    std::function<void(Size translation)> onChanged;
    std::function<void(Size translation)> onEnded;
    double minimumDistance = 0;
};

struct AlertButton {
    std::string title;
    ButtonRole role = ButtonRole::none;
    std::function<void()> action;
};

// A sheet or an alert that a view asks to show; the runtime shows one at a
// time per layer and lets a second request wait.
struct Presentation {
    enum class Kind { sheet, alert, sharePanel, push }; // push: a page pushed over the one that links to it
    Kind kind = Kind::sheet;
    bool isActive = false;
    std::string itemKey; // a new key replaces the shown content
    std::function<Node()> content;
    std::function<void()> clear; // writes the binding back to absent or false
    std::function<void()> onDismiss;
    std::string alertTitle;
    std::string alertMessage;
    std::vector<AlertButton> alertButtons;
    std::string sharedText; // the share panel's
};

struct Component {
    std::string typeName;
    std::function<Node(ViewContext&)> body;
};

// The rows of a lazy stack (lazyForEach): their number, each one's id, and
// how to build one; the runtime builds only those in and near view.
struct LazyRows {
    std::size_t count = 0;
    std::function<std::string(std::size_t index)> idAt;
    std::function<Node(std::size_t index)> build;
};

// Where the built rows of a list or scroll view end: the rows left unbuilt
// after it in its own stack, and how many the scroller has built.
struct RowsToCome {
    std::size_t built = 0;
    std::size_t left = 0;
    std::string scroller; // the path of the list or scroll view that builds them
};

// Layout and drawing modifiers, kept in the order they were applied.
struct PaddingModifier {
    EdgeInsets insets;
};
struct FrameModifier {
    Frame frame;
};
struct OffsetModifier {
    double x = 0;
    double y = 0;
};
struct LayerModifier {
    bool isOverlay = false;
    Alignment alignment;
    std::vector<Node> layer; // one node
};
struct OpacityModifier {
    double value = 1;
};
struct ShadowModifier {
    Color color;
    double radius = 0;
    double x = 0;
    double y = 0;
};
struct ClipModifier {
    Shape shape;
};
using Modifier = std::variant<PaddingModifier, FrameModifier, OffsetModifier, LayerModifier, OpacityModifier,
                              ShadowModifier, ClipModifier>;

// What few nodes set: controls' bindings and options, gestures, lifecycle
// handlers, presentations, navigation and tab items. Held apart from the
// node, so that a plain text, shape or stack stays small.
struct NodeDetails {
    // grids, scroll views, lists
    std::vector<GridItem> columns;
    std::optional<double> minLength;
    ListStyle listStyle = ListStyle::plain; // insetGrouped: rows grouped on inset cards, as in a form

    std::shared_ptr<const platform::Data> imageData;

    // controls
    std::optional<platform::Url> destination;
    ButtonStyle customButtonStyle;
    Binding<bool> isOn;
    Binding<std::string> textValue;
    std::string placeholder;
    Binding<bool> focus;
    Binding<std::string> selection;
    std::vector<PickerOption> options;
    PickerStyle pickerStyle = PickerStyle::menu;
    Binding<platform::Date> date;
    DatePickerComponents dateComponents = DatePickerComponents::date;
    std::shared_ptr<const platform::Calendar> calendar;
    std::string dateLocale;                   // a date picker's text follows the locale of where it is shown
    std::optional<platform::Date> latestDate; // a date picker's upper bound; later picks clamp to it
    std::optional<double> progress;           // absent: indeterminate
    Binding<std::optional<PhotoPickerItem>> photoSelection;
    std::optional<ScrollTarget> scrollTarget;
    std::function<void()> refresh;
    std::vector<SwipeAction> swipeActions;
    std::shared_ptr<const LazyRows> lazyRows;
    std::optional<RowsToCome> rowsToCome;
    // A share link's text: the runtime makes the button offer it in the share panel.
    std::optional<std::string> sharedText;
    // A paste button's handler: the pasted plain-text items, none for an empty clipboard.
    std::function<void(std::vector<std::string>)> onPaste;
    // A navigation link's page: the runtime makes the button push it.
    std::function<Node()> pushedPage;

    // attributes
    std::vector<std::pair<std::string, std::any>> environment;
    std::function<void()> onAppear;
    std::function<void()> onDisappear;
    std::function<void(Size)> onGeometryChange;
    std::function<void()> onTapGesture;
    std::optional<DragGesture> drag;
    std::vector<Presentation> presentations;
    std::optional<std::string> navigationTitle;
    TitleDisplayMode titleDisplayMode = TitleDisplayMode::automatic;
    bool navigationBarHidden = false;
    std::optional<ListRowStyle> listRow;
    std::vector<ToolbarItem> toolbar;
    std::optional<TabItem> tabItem;
    bool interactiveDismissDisabled = false;
};

// A node's details, made on the first write and copied with the node.
class NodeDetailsBox {
public:
    NodeDetailsBox() = default;
    NodeDetailsBox(const NodeDetailsBox& other);
    NodeDetailsBox& operator=(const NodeDetailsBox& other);
    NodeDetailsBox(NodeDetailsBox&&) noexcept = default;
    NodeDetailsBox& operator=(NodeDetailsBox&&) noexcept = default;
    ~NodeDetailsBox();

    // None set: the defaults, shared.
    const NodeDetails& read() const;
    NodeDetails& edit();
    bool empty() const { return !details_; }

private:
    std::unique_ptr<NodeDetails> details_;
};

// One element of a view tree: a plain value. Views build trees of these; the
// runtime resolves components and hands the result to a driver or renderer.
struct Node {
    NodeKind kind = NodeKind::vstack;
    std::string text; // the text; the title of labels, buttons, toggles, pickers, sections
    std::string symbol;
    std::vector<Node> children;

    // stacks, grids, scroll views
    std::optional<double> spacing;
    Alignment alignment;
    Axis axis = Axis::vertical;

    // text
    std::optional<int> lineLimit;
    double minimumScaleFactor = 1;
    bool selectable = false;

    Shape shape;

    // buttons; a link's action, set by the runtime, opens its destination
    std::function<void()> action;
    ButtonRole role = ButtonRole::none;
    ButtonStyleKind buttonStyle = ButtonStyleKind::automatic;
    std::shared_ptr<const Component> component;

    // attributes
    std::vector<Modifier> modifiers;
    std::optional<Font> font;
    std::optional<Color> foreground;
    Accessibility accessibility;
    bool disabled = false;
    bool allowsHitTesting = true;
    std::optional<std::string> id;

    // Set by the runtime: the node's id within its presentation layer.
    std::string path;

    const NodeDetails& details() const { return details_.read(); }
    NodeDetails& editDetails() { return details_.edit(); }
    bool hasDetails() const { return !details_.empty(); }

    // --- modifiers, chained on temporaries
    Node padding(double all) &&;
    Node padding(EdgeInsets insets) &&;
    Node frame(Frame frame) &&;
    Node frame(double width, double height) &&;
    Node maxWidth(Alignment alignment = Alignment::center()) &&; // fills the offered width
    Node offset(double x, double y) &&;
    Node background(Node layer, Alignment alignment = Alignment::center()) &&;
    Node background(Color color) &&;
    Node overlay(Node layer, Alignment alignment = Alignment::center()) &&;
    Node opacity(double value) &&;
    Node shadow(Color color, double radius, double x, double y) &&;
    Node clip(Shape shape) &&;
    Node cornerRadius(double radius) &&;

    Node fontStyle(Font value) &&;
    Node foregroundColor(Color color) &&;
    Node lineLimitTo(int lines) &&;
    Node minimumScale(double factor) &&;
    Node textSelectable() &&;
    Node disabledIf(bool value) &&;
    Node hitTesting(bool enabled) &&;
    Node identified(std::string value) &&; // structural identity in lists and scroll targets
    Node accessibilityIdentifier(std::string value) &&;
    Node accessibilityLabel(std::string value) &&;
    Node accessibilityValue(std::string value) &&;
    Node accessibilitySelected(bool value) &&;
    Node accessibilityHeader() &&;
    Node accessibilityHidden(bool value = true) &&;
    Node accessibilityCombined() &&;
    Node accessibilityAction(std::string name, std::function<void()> action) &&;
    template <class T> Node environmentValue(const EnvironmentKey<T>& key, T value) && {
        editDetails().environment.emplace_back(key.name, std::any(std::move(value)));
        return std::move(*this);
    }
    Node onAppearDo(std::function<void()> handler) &&;
    Node onDisappearDo(std::function<void()> handler) &&;
    Node onGeometryChangeDo(std::function<void(Size)> handler) &&;
    Node onTap(std::function<void()> handler) &&;
    Node onDrag(DragGesture gesture) &&;
    Node swipeActionsOn(std::vector<SwipeAction> actions) &&;
    Node refreshable(std::function<void()> handler) &&;
    Node listStyled(ListStyle value) &&;
    Node buttonStyled(ButtonStyleKind kind) &&;
    Node buttonStyled(ButtonStyle style) &&;
    Node present(Presentation presentation) &&;
    Node navigationTitled(std::string title, TitleDisplayMode mode = TitleDisplayMode::automatic) &&;
    Node navigationBarHiddenIf(bool value = true) &&;
    Node listRowStyled(ListRowStyle style) &&;
    Node toolbarItem(ToolbarPlacement placement, Node content) &&;
    Node tab(TabItem item) &&;
    Node interactiveDismissDisabledIf(bool value = true) &&;
    Node scrolledTo(std::optional<ScrollTarget> target) &&;

    // --- reading, for drivers and renderers
    // The text a person would read in this node and its children, in order.
    std::string readableText() const;

private:
    NodeDetailsBox details_;
};

struct ButtonStyleConfiguration {
    Node label;
    ButtonRole role = ButtonRole::none;
    bool isPressed = false;
    bool isEnabled = true;
};

} // namespace platform::ui
