#include "Platform/UI/HtmlControls.h"

#include "Platform/UI/HtmlRenderer.h"

#include <cstdio>

namespace platform::ui {
namespace {

const char* disabledFlag(const Node& node) {
    return node.disabled ? " disabled" : "";
}

std::string dateInputValue(const Node& node, platform::Date date) {
    if (!node.details().calendar)
        return {};
    const auto c = node.details().calendar->components(date);
    char day[16], time[8];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", c.year, c.month, c.day);
    std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
    switch (node.details().dateComponents) {
    case DatePickerComponents::date:
        return day;
    case DatePickerComponents::hourAndMinute:
        return time;
    case DatePickerComponents::dateAndHourMinute:
        return std::string(day) + "T" + time;
    }
    return day;
}

} // namespace

HtmlElement buttonElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.tag = "button";
    static const char* styles[] = {"auto", "plain", "bordered", "prominent", "borderless", "custom"};
    element.classes = std::string("b b-") + styles[static_cast<int>(node.buttonStyle)];
    if (node.role == ButtonRole::destructive)
        element.classes += " destructive";
    // A paste button's click reads the clipboard in the page, which then sends what it read.
    element.attributes =
        htmlAttribute(node.details().onPaste ? "data-paste" : "data-tap", node.path) + disabledFlag(node);
    if (node.details().onPaste)
        element.classes += " paste";
    element.inner = writer.children(node);
    return element;
}

// A label around a hidden file input: the page posts the chosen file to /upload.
HtmlElement photoPickerElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.tag = "label";
    element.classes = "b b-custom";
    element.inner = writer.children(node) + "<input type=\"file\" accept=\"image/jpeg,image/png\" hidden" +
                    htmlAttribute("data-photo", node.path) + disabledFlag(node) + ">";
    return element;
}

HtmlElement linkElement(HtmlNodeWriter& writer, const Node& node) {
    HtmlElement element;
    element.classes = "ln";
    if (node.details().destination && node.details().destination->scheme == "https" && !node.disabled) {
        element.tag = "a";
        element.attributes = htmlAttribute("href", node.details().destination->absoluteString) +
                             " target=\"_blank\" rel=\"noopener noreferrer\"";
    }
    element.inner = writer.children(node);
    return element;
}

HtmlElement toggleElement(const Node& node) {
    HtmlElement element;
    element.tag = "label";
    element.classes = "tg";
    element.inner =
        htmlTitle(node.text) + "<input type=\"checkbox\"" + htmlAttribute("data-toggle", node.path) +
        (node.details().isOn && node.details().isOn.get() ? " checked" : "") + disabledFlag(node) + ">";
    return element;
}

HtmlElement textInputElement(const Node& node) {
    HtmlElement element;
    const std::string value = node.details().textValue ? node.details().textValue.get() : std::string();
    element.holdsLayers = false;
    const std::string common =
        htmlAttribute("data-input", node.path) + htmlAttribute("placeholder", node.details().placeholder) +
        (node.details().focus ? htmlAttribute("data-focus", node.path) : "") + disabledFlag(node);
    // Text fields take the width they are offered, as on the phone.
    if (node.kind == NodeKind::textField) {
        element.tag = "input";
        element.classes = "tf gw";
        element.attributes = " type=\"text\"" + common + htmlAttribute("value", value);
    } else {
        element.tag = "textarea";
        element.classes = "te gw";
        element.attributes = common;
        element.inner = HtmlRenderer::escape(value);
    }
    return element;
}

HtmlElement pickerElement(const Node& node) {
    HtmlElement element;
    const std::string selected = node.details().selection ? node.details().selection.get() : std::string();
    if (node.details().pickerStyle == PickerStyle::segmented) {
        element.classes = "seg";
        element.attributes = " role=\"radiogroup\"" + htmlAttribute("aria-label", node.text);
        for (const auto& option : node.details().options)
            element.inner += "<button class=\"b seg-o\"" + htmlAttribute("data-select", node.path) +
                             htmlAttribute("data-value", option.tag) +
                             (option.tag == selected ? " aria-checked=\"true\"" : " aria-checked=\"false\"") +
                             disabledFlag(node) + ">" + HtmlRenderer::escape(option.title) + "</button>";
        return element;
    }
    element.tag = "label";
    element.classes = "pk";
    std::string options;
    for (const auto& option : node.details().options)
        options += "<option" + htmlAttribute("value", option.tag) +
                   (option.tag == selected ? " selected" : "") + ">" + HtmlRenderer::escape(option.title) +
                   "</option>";
    element.inner = htmlTitle(node.text) + "<select" + htmlAttribute("data-select", node.path) +
                    disabledFlag(node) + ">" + options + "</select>";
    return element;
}

HtmlElement datePickerElement(const Node& node) {
    HtmlElement element;
    static const char* types[] = {"date", "time", "datetime-local"};
    element.tag = "label";
    element.classes = "dp";
    element.inner =
        htmlTitle(node.text) + "<input type=\"" + types[static_cast<int>(node.details().dateComponents)] +
        "\"" + htmlAttribute("data-date", node.path) +
        htmlAttribute("value", node.details().date ? dateInputValue(node, node.details().date.get()) : "") +
        (node.details().latestDate ? htmlAttribute("max", dateInputValue(node, *node.details().latestDate))
                                   : "") +
        disabledFlag(node) + ">";
    return element;
}

} // namespace platform::ui
