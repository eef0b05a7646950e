/*
 * Builds a paste button and a share link as ordinary buttons with an empty action. What they do
 * travels in the node's details instead: the runtime calls the paste handler on a paste event, and
 * gives a button with a shared text its action.
 */
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/ViewContext.h"
#include "Platform/UI/Views.h"

namespace platform::ui {
namespace {

// The label follows the device's language, as the platform's own control does.
struct PasteButton {
    std::function<void(std::vector<std::string>)> onItems;

    Node body(ViewContext& context) const {
        // A prefix test: "zh-Hans" passes, "en" does not.
        const bool chinese = context.environment(localeKey).rfind("zh", 0) == 0;
        Node node = button(label(chinese ? "粘贴" : "Paste", "doc.on.clipboard"), {})
                        .buttonStyled(ButtonStyleKind::bordered)
                        .clip(Shape::capsule());
        node.editDetails().onPaste = onItems;
        return node;
    }
};

} // namespace

Node pasteButton(std::function<void(std::vector<std::string>)> onItems) {
    // Wrapped as a view because the label needs a context to read the locale from.
    return view(PasteButton{std::move(onItems)});
}

Node shareLink(Node labelNode, std::string sharedText) {
    Node node = button(std::move(labelNode), {});
    node.editDetails().sharedText = std::move(sharedText);
    return node;
}

} // namespace platform::ui
