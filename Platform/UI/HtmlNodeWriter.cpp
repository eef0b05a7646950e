#include "Platform/UI/HtmlNodeWriter.h"

#include "Platform/UI/CssValues.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HtmlAccessibility.h"
#include "Platform/UI/HtmlRenderer.h"

#include <algorithm>
#include <any>
#include <utility>
#include <variant>

namespace platform::ui {
namespace {

// The hooks by which the browser front sends a node's events back.
std::string eventAttributes(const Node& node) {
    std::string attributes;
    if (node.id)
        attributes += htmlAttribute("data-key", *node.id);
    const NodeDetails& details = node.details();
    if (details.onGeometryChange)
        attributes += htmlAttribute("data-geometry", node.path);
    if (details.onTapGesture && node.kind != NodeKind::button)
        attributes += htmlAttribute("data-tap", node.path);
    if (details.drag) {
        attributes += htmlAttribute("data-drag", node.path);
        if (details.drag->minimumDistance > 0)
            attributes += htmlAttribute("data-drag-min", css::number(details.drag->minimumDistance));
    }
    return attributes;
}

std::string swipeActions(const Node& node) {
    std::string actions = "<div class=\"sw\">";
    for (std::size_t i = 0; i < node.details().swipeActions.size(); ++i)
        actions += "<button class=\"b swa\"" + htmlAttribute("data-swipe", node.path) +
                   htmlAttribute("data-index", std::to_string(i)) + ">" +
                   HtmlRenderer::escape(node.details().swipeActions[i].title) + "</button>";
    return actions + "</div>";
}

// A subtree given a locale of its own is in that locale's language: "zh_Hans" is written "zh-Hans".
std::string languageAttribute(const Node& node) {
    for (const auto& [name, value] : node.details().environment)
        if (name == localeKey.name)
            if (const auto* locale = std::any_cast<std::string>(&value)) {
                std::string tag = *locale;
                std::replace(tag.begin(), tag.end(), '_', '-');
                return htmlAttribute("lang", tag);
            }
    return {};
}

// A grouped section's row styles come from its classes; the row's own insets
// go on a wrapper, so that they replace the section's padding and not the
// padding the row asks for itself.
void applyListRow(HtmlElement& element, const ListRowStyle& row) {
    if (row.insets) {
        element.wrap();
        element.style += css::padding(*row.insets);
    }
    if (row.clearBackground)
        element.classes += " lrc";
    if (row.separatorHidden)
        element.classes += " lrs";
}

} // namespace

HtmlFragment HtmlNodeWriter::node(const Node& node) {
    const auto writtenBefore = written_;
    HtmlElement element = this->element(node);
    // Up to date before each modifier, which may wrap the element, and after the last, which may add layers.
    const auto holdWhatWasWritten = [&] {
        for (std::size_t need = 0; need < HtmlElement::needCount; ++need)
            element.holds[need] = element.holds[need] || written_[need] > writtenBefore[need];
    };
    // A frame of a fixed width or height keeps that size whatever it holds, so what is inside asks nothing of
    // the stacks around it along that side.
    const auto endAtFixedSides = [&](const Frame& frame) {
        const std::pair<bool, HtmlElement::Need> sides[] = {{frame.width.has_value(), HtmlElement::greedy},
                                                            {frame.height.has_value(), HtmlElement::tall}};
        for (const auto& [fixed, need] : sides)
            if (fixed) {
                element.holds[need] = false;
                written_[need] = writtenBefore[need];
            }
    };
    for (const auto& modifier : node.modifiers) {
        holdWhatWasWritten();
        apply(element, modifier);
        if (const auto* frame = std::get_if<FrameModifier>(&modifier))
            endAtFixedSides(frame->frame);
    }
    holdWhatWasWritten();
    if (!element.holdsLayers && (node.font || node.foreground || node.accessibility.identifier))
        element.wrap();
    if (node.font)
        element.style += css::fontStyle(*node.font);
    if (node.foreground)
        element.style += "color:" + color(*node.foreground) + ";";
    if (!node.allowsHitTesting)
        element.style += "pointer-events:none;";
    element.attributes += accessibilityAttributes(node) + eventAttributes(node) + languageAttribute(node);
    if (!node.details().swipeActions.empty())
        element.inner += swipeActions(node);
    if (node.details().listRow)
        applyListRow(element, *node.details().listRow);
    for (std::size_t need = 0; need < HtmlElement::needCount; ++need)
        if (element.is(HtmlElement::Need(need)) || element.holds[need])
            ++written_[need];
    return std::move(element).html();
}

HtmlFragment HtmlNodeWriter::children(const Node& node) {
    HtmlFragment out;
    for (const auto& child : node.children)
        out += this->node(child);
    return out;
}

} // namespace platform::ui
