/*
 * Writes a node's accessibility as a run of attributes to append inside a start tag; a property
 * that is not set adds nothing.
 */
#include "Platform/UI/HtmlAccessibility.h"

#include "Platform/UI/HtmlElement.h"

namespace platform::ui {

std::string accessibilityAttributes(const Node& node) {
    const auto& a = node.accessibility;
    std::string attributes;
    if (a.identifier)
        attributes += htmlAttribute("data-ax", *a.identifier);
    if (a.label)
        attributes += htmlAttribute("aria-label", *a.label);
    if (a.hidden)
        attributes += " aria-hidden=\"true\"";
    // ARIA gives buttons a pressed state, while aria-selected belongs to roles such as tab and
    // option.
    if (a.isSelected)
        attributes += node.kind == NodeKind::button ? " aria-pressed=\"true\"" : " aria-selected=\"true\"";
    if (a.isHeader)
        attributes += " role=\"heading\"";
    return attributes;
}

} // namespace platform::ui
