#include "Platform/EventKit/ICalendarDocument.h"

#include "Platform/Foundation/ProcessInfo.h"

#include <cstdlib>
#include <utility>

namespace platform::eventkit {

namespace {
// libical drops a property with an empty value ("SUMMARY:"), noting only
// "No value for SUMMARY property" in its place; an empty text is a text, so
// it is put back. Returns whether the note was such a property.
bool restoreEmptyText(icalcomponent* component, const std::string& note) {
    static const std::string prefix = "No value for ";
    if (!note.starts_with(prefix))
        return false;
    const auto end = note.find(' ', prefix.size());
    const std::string name = note.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
    const icalproperty_kind kind = icalproperty_string_to_kind(name.c_str());
    icalvalue* value = nullptr;
    switch (icalproperty_kind_to_value_kind(kind)) {
    case ICAL_TEXT_VALUE:
        value = icalvalue_new_text("");
        break;
    case ICAL_URI_VALUE:
        value = icalvalue_new_uri("");
        break;
    default:
        return false;
    }
    icalproperty* property = icalproperty_new(kind);
    icalproperty_set_value(property, value);
    icalcomponent_add_property(component, property);
    return true;
}

void takeErrorNotes(icalcomponent* component, std::vector<std::string>& unreadable) {
    std::vector<icalproperty*> notes;
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
         property; property = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY))
        notes.push_back(property);
    for (icalproperty* property : notes) {
        const char* text = icalproperty_get_xlicerror(property);
        const std::string note = text ? text : "";
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
        if (!restoreEmptyText(component, note))
            unreadable.push_back(note);
    }
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        takeErrorNotes(child, unreadable);
}
} // namespace

void removeProperties(icalcomponent* component, icalproperty_kind kind) {
    while (icalproperty* property = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

std::optional<ICalendarDocument> ICalendarDocument::parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::string terminated(text);
    OwnedComponent root(icalparser_parse_string(terminated.c_str()));
    if (!root)
        return std::nullopt;
    OwnedComponent calendar;
    // Several top-level objects come back under an XROOT: the first calendar counts.
    if (icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
        calendar.reset(icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT));
        if (calendar)
            icalcomponent_remove_component(root.get(), calendar.get());
    } else {
        calendar = std::move(root);
    }
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
        return std::nullopt;
    ICalendarDocument document(std::move(calendar));
    takeErrorNotes(document.calendar(), document.unreadableLines_);
    return document;
}

ICalendarDocument ICalendarDocument::makeEmpty() {
    OwnedComponent calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    const std::string& app = platform::ProcessInfo::current().name;
    const std::string product = "-//" + app + "//" + app + "//EN";
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(product.c_str()));
    return ICalendarDocument(std::move(calendar));
}

std::vector<icalcomponent*> ICalendarDocument::events() const {
    std::vector<icalcomponent*> events;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar(), ICAL_VEVENT_COMPONENT))
        events.push_back(event);
    return events;
}

std::string ICalendarDocument::text() const {
    char* text = icalcomponent_as_ical_string_r(calendar());
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

} // namespace platform::eventkit
