/*
 * Builds the elements of the controls a person acts on, each showing the value its node holds at
 * the moment of writing. Apart from links, they carry the node's path in a data attribute, which
 * ties what the page sends back to the node. Disabled nodes are written so that the browser offers
 * no action: with a disabled attribute, without an address, or out of the Tab order. The date
 * picker is the most involved, as it shows a localised text but keeps a plain value beside it.
 */
#include "Platform/UI/HtmlControls.h"

#include "Platform/Foundation/SharedDateFormatters.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/PageAddress.h"

#include <algorithm>
#include <cstdio>

namespace platform::ui {
namespace {

using platform::DateTextField;
using platform::FormatStyle;

const char* disabledFlag(const Node& node) {
    return node.disabled ? " disabled" : "";
}

// The plain form that HTML date and time inputs also use: 2024-03-05, 09:07 or 2024-03-05T09:07,
// depending on dateComponents. The picker's calendar splits the date into fields, so without one
// the result is empty.
std::string dateInputValue(const Node& node, platform::Date date) {
    const NodeDetails& details = node.details();
    if (!details.calendar)
        return {};
    const auto c = details.calendar->components(date);
    // Room for the 10 and 5 characters of ordinary values and their terminators; snprintf cuts
    // anything longer to fit.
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

// The name the page knows a segment by. An hour next to a day period is hour12, as it counts
// within half a day. Literals are written by datePickerElement itself and do not get this far.
const char* segmentUnit(DateTextField field, bool twelveHours) {
    switch (field) {
    case DateTextField::year:
        return "year";
    case DateTextField::month:
        return "month";
    case DateTextField::day:
        return "day";
    case DateTextField::hour:
        return twelveHours ? "hour12" : "hour";
    case DateTextField::minute:
        return "minute";
    case DateTextField::dayPeriod:
    case DateTextField::literal:
        break;
    }
    return "dayPeriod";
}

} // namespace

// A button is marked either for pasting or for tapping, never both: onPaste decides which.
HtmlElement buttonElement(HtmlNodeWriter& writer, const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.tag = "button";
    // Indexed by the value of buttonStyle, so the order and number of names must follow its
    // enumerators.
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
    // A click anywhere in a label reaches the input inside it, which is why the input itself can
    // stay hidden.
    element.tag = "label";
    element.classes = "b b-custom";
    element.inner = writer.children(node) + "<input type=\"file\" accept=\"image/jpeg,image/png\" hidden" +
                    htmlAttribute("data-photo", node.path) + disabledFlag(node) + ">";
    return element;
}

// Becomes an anchor only when pageAddress gives an address and the node is enabled, as an anchor
// has no disabled attribute. Otherwise the children are shown in the element's default tag and
// lead nowhere.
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

// The binding is tested before it is read; a toggle without one shows as off.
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
    // An input element has no content and a textarea holds only text, so layers cannot be placed
    // inside either.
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
        // A textarea has no value attribute: its text stands between the tags, escaped as content.
        element.tag = "textarea";
        element.classes = "te gw";
        element.attributes = common;
        element.inner = HtmlRenderer::escape(value);
    }
    return element;
}

// Writes either a row of buttons or a native select. In the row every button repeats the node's
// path and differs by its data-value; in the select the path stands once and the value comes from
// the chosen option. A selection that equals no tag leaves all segments unchecked, whereas a
// browser shows the first option of such a select.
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

// The picker's text as the locale writes it, each field a segment the page steps or types; the page sends the
// changed value in the plain form of dateInputValue, which the host reads in the picker's calendar.
HtmlElement datePickerElement(const Node& node) {
    const NodeDetails& details = node.details();
    HtmlElement element;
    element.classes = "dp";
    std::string segments;
    if (details.date && details.calendar) {
        // Both arrays are indexed by dateComponents, so entries at the same place belong together:
        // the first pair writes a date only, the second a time only, the third both. A change to
        // the enumerators' order has to be made here too.
        static constexpr FormatStyle dateStyles[] = {FormatStyle::mediumStyle, FormatStyle::none,
                                                     FormatStyle::mediumStyle};
        static constexpr FormatStyle timeStyles[] = {FormatStyle::none, FormatStyle::shortStyle,
                                                     FormatStyle::shortStyle};
        const int components = static_cast<int>(details.dateComponents);
        // Uses the calendar's own time zone, so that the text shown and the value from
        // dateInputValue describe the same local time.
        const auto& formatter = platform::sharedStyleDateFormatter(
            dateStyles[components], timeStyles[components], details.dateLocale, details.calendar->timeZone());
        const auto parts = formatter.parts(details.date.get());
        // A day period among the parts means the locale writes twelve-hour time. All parts are
        // searched beforehand because the hour can come before the day period, and its unit has to
        // be known when it is written.
        const bool twelveHours =
            std::any_of(parts.begin(), parts.end(), [](const platform::DateTextPart& part) {
                return part.field == DateTextField::dayPeriod;
            });
        for (const auto& part : parts) {
            const std::string text = HtmlRenderer::escape(part.text);
            // Separators between fields are plain text, with no unit and no role.
            if (part.field == DateTextField::literal) {
                segments += "<span class=\"dpl\">" + text + "</span>";
                continue;
            }
            const char* unit = segmentUnit(part.field, twelveHours);
            // Each field is a spin button for assistive technology, with its text as the spoken
            // value. A disabled picker's fields get no tabindex, so the Tab key passes over them.
            segments += std::string("<span class=\"dps\" role=\"spinbutton\"") +
                        (node.disabled ? "" : " tabindex=\"0\"") + htmlAttribute("data-unit", unit) +
                        htmlAttribute("aria-valuetext", part.text) + ">" + text + "</span>";
        }
    }
    // The two arrows step by 1 and -1. They are hidden from screen readers and left out of the Tab
    // order, as the fields can be reached directly, and they are written even when there is no
    // date to show.
    const char* disabled = node.disabled ? " disabled" : "";
    segments += std::string("<span class=\"dpk\" aria-hidden=\"true\"><button class=\"b\" tabindex=\"-1\" "
                            "data-step=\"1\"") +
                disabled + ">" + htmlSymbol("chevron.up") +
                "</button><button class=\"b\" tabindex=\"-1\" data-step=\"-1\"" + disabled + ">" +
                htmlSymbol("chevron.down") + "</button></span>";
    // The group carries the path and the plain value for all its segments. The value is empty
    // without a date, and also with a date but no calendar.
    element.inner =
        htmlTitle(node.text) + "<span class=\"dpf\" role=\"group\"" + htmlAttribute("aria-label", node.text) +
        htmlAttribute("data-date", node.path) +
        htmlAttribute("data-value", details.date ? dateInputValue(node, details.date.get()) : "") +
        (node.disabled ? " aria-disabled=\"true\"" : "") + ">" + segments + "</span>";
    return element;
}

} // namespace platform::ui
