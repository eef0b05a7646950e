#include "Platform/UI/HtmlControls.h"

#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/PageAddress.h"

#include <cstdio>

namespace platform::ui {
namespace {

const char* disabledFlag(const Node& node) {
    return node.disabled ? " disabled" : "";
}

std::string dateInputValue(const Node& node, platform::Date date) {
    const NodeDetails& details = node.details();
    if (!details.calendar)
        return {};
    const auto c = details.calendar->components(date);
    char day[16], time[8];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", c.year, c.month, c.day);
    std::snprintf(time, sizeof time, "%02d:%02d", c.hour, c.minute);
    switch (details.dateComponents) {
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
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.tag = "button";
    static const char* styles[] = {"auto", "plain", "bordered", "prominent", "borderless", "custom"};
    element.classes = std::string("b b-") + styles[static_cast<int>(node.buttonStyle)];
    if (node.role == ButtonRole::destructive)
        element.classes += " destructive";
    // A paste button's click reads the clipboard in the page, which then sends what it read.
    element.attributes =
        htmlAttribute(details.onPaste ? "data-paste" : "data-tap", node.path) + disabledFlag(node);
    if (details.onPaste)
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
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.classes = "ln";
    if (const auto address = details.destination ? pageAddress(*details.destination) : std::nullopt;
        address && !node.disabled) {
        element.tag = "a";
        element.attributes =
            htmlAttribute("href", *address) + " target=\"_blank\" rel=\"noopener noreferrer\"";
    }
    element.inner = writer.children(node);
    return element;
}

HtmlElement toggleElement(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.tag = "label";
    element.classes = "tg";
    element.inner = htmlTitle(node.text) + "<input type=\"checkbox\"" +
                    htmlAttribute("data-toggle", node.path) +
                    (details.isOn && details.isOn.get() ? " checked" : "") + disabledFlag(node) + ">";
    return element;
}

HtmlElement textInputElement(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    const std::string value = details.textValue ? details.textValue.get() : std::string();
    element.holdsLayers = false;
    const std::string common =
        htmlAttribute("data-input", node.path) + htmlAttribute("placeholder", details.placeholder) +
        (details.focus ? htmlAttribute("data-focus", node.path) : "") + disabledFlag(node);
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
    const NodeDetails& details = node.details();
    HtmlElement element;
    const std::string selected = details.selection ? details.selection.get() : std::string();
    if (details.pickerStyle == PickerStyle::segmented) {
        element.classes = "seg";
        element.attributes = " role=\"radiogroup\"" + htmlAttribute("aria-label", node.text);
        for (const auto& option : details.options)
            element.inner += "<button class=\"b seg-o\"" + htmlAttribute("data-select", node.path) +
                             htmlAttribute("data-value", option.tag) +
                             (option.tag == selected ? " aria-checked=\"true\"" : " aria-checked=\"false\"") +
                             disabledFlag(node) + ">" + HtmlRenderer::escape(option.title) + "</button>";
        return element;
    }
    element.tag = "label";
    element.classes = "pk";
    std::string options;
    for (const auto& option : details.options)
        options += "<option" + htmlAttribute("value", option.tag) +
                   (option.tag == selected ? " selected" : "") + ">" + HtmlRenderer::escape(option.title) +
                   "</option>";
    element.inner = htmlTitle(node.text) + "<select" + htmlAttribute("data-select", node.path) +
                    disabledFlag(node) + ">" + options + "</select>";
    return element;
}

HtmlElement datePickerElement(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    static const char* types[] = {"date", "time", "datetime-local"};
    element.tag = "label";
    element.classes = "dp";
    element.inner =
        htmlTitle(node.text) + "<input type=\"" + types[static_cast<int>(details.dateComponents)] + "\"" +
        htmlAttribute("data-date", node.path) +
        htmlAttribute("value", details.date ? dateInputValue(node, details.date.get()) : "") +
        (details.latestDate ? htmlAttribute("max", dateInputValue(node, *details.latestDate)) : "") +
        disabledFlag(node) + ">";
    return element;
}

} // namespace platform::ui
