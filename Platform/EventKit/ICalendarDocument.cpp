/*
 * Turns iCalendar text into a libical component tree and back, and copies or swaps single events
 * within such a tree. Parsing runs in order: the outline splits and checks the text, build hands
 * libical whole components or parts of them, and takeErrorNotes moves the error properties libical
 * leaves behind into a list, so that they do not reach written text. The resulting document owns
 * its tree, and the component pointers it hands out stay its own. eventsOf and replaceEventsOf
 * work as a pair: the first copies one UID's events out, the second puts an edited set back.
 */
#include "Platform/EventKit/ICalendarDocument.h"

#include "Platform/EventKit/ICalendarOutline.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <algorithm>
#include <cstdlib>
#include <set>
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
    // In "No value for SUMMARY property" the prefix takes 13 characters and the next space is at
    // 20, so the 7 characters of SUMMARY are taken. A note with no further space passes npos as
    // the count, which takes the rest.
    const std::string name = note.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
    const icalproperty_kind kind = icalproperty_string_to_kind(name.c_str());
    icalvalue* value = nullptr;
    // Only text and URI properties can be rebuilt from an empty string; for another kind, such as
    // a date, false sends the note on to the caller's unreadable list.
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

// Takes the notes out of the component and everything in it, which is small:
// each removal walks its component's properties.
void takeErrorNotes(icalcomponent* top, std::vector<std::string>& unreadable) {
    // A list of components still to visit takes the place of recursion, so nesting costs no stack
    // here.
    std::vector<icalcomponent*> pending{top};
    while (!pending.empty()) {
        icalcomponent* component = pending.back();
        pending.pop_back();
        // Gathered before any is removed, since removing or adding properties while stepping
        // through them would disturb the position libical keeps inside the component.
        std::vector<icalproperty*> notes;
        for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
             property; property = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY))
            notes.push_back(property);
        for (icalproperty* property : notes) {
            const char* text = icalproperty_get_xlicerror(property);
            // Copied before the property is freed, as the text belongs to it. The removal comes
            // before the free so that the component is not left pointing at freed memory.
            const std::string note = text ? text : "";
            icalcomponent_remove_property(component, property);
            icalproperty_free(property);
            if (!restoreEmptyText(component, note))
                unreadable.push_back(note);
        }
        for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
            pending.push_back(child);
    }
}

// libical parses the text, which holds one component, in a VCALENDAR unless it is one.
OwnedComponent parseOne(const std::string& text, bool isCalendar) {
    OwnedComponent parsed(icalparser_parse_string(text.c_str()));
    if (!parsed || isCalendar)
        return parsed;
    // The first child belongs to the wrapping VCALENDAR, which is freed on return. Detaching it
    // keeps it from being freed along with its parent and then once more by its new owner.
    OwnedComponent inner(icalcomponent_get_first_component(parsed.get(), ICAL_ANY_COMPONENT));
    if (inner)
        icalcomponent_remove_component(parsed.get(), inner.get());
    return inner;
}

// Components up to this many lines go to libical whole; a larger one has its
// properties parsed in parts of this size and its children one by one.
constexpr std::size_t partLines = 256;

// Makes the libical component for one outline entry and appends what could not be read to
// unreadable. Index 0 is the calendar itself; other entries are wrapped in a VCALENDAR for
// parsing, which parseOne takes off again. The result is empty when libical makes nothing of the
// text.
OwnedComponent build(const ICalendarOutline& outline, std::size_t index,
                     std::vector<std::string>& unreadable) {
    const ICalendarOutline::Component& component = outline.components()[index];
    const bool isCalendar = index == 0;
    const std::string open = isCalendar ? "" : "BEGIN:VCALENDAR\r\n";
    const std::string close = isCalendar ? "" : "END:VCALENDAR\r\n";
    if (component.lineCount <= partLines) {
        // Most files: libical reads the calendar as written.
        std::string text =
            isCalendar && outline.skipped().empty() ? std::string(outline.calendarText()) : open;
        if (!isCalendar || !outline.skipped().empty()) {
            outline.appendText(index, text);
            text += close;
        }
        OwnedComponent whole = parseOne(text, isCalendar);
        if (whole)
            takeErrorNotes(whole.get(), unreadable);
        return whole;
    }
    OwnedComponent built;
    const auto& lines = component.properties;
    // The first == 0 test gives a component without property lines one round, so that it is still
    // built. With 600 lines the rounds take 0 to 255, 256 to 511 and 512 to 599.
    for (std::size_t first = 0; first == 0 || first < lines.size(); first += partLines) {
        // Each part repeats the BEGIN line and gets an END of its own, so that libical sees a
        // closed component. Without the added line break, a BEGIN line that lacks one would run on
        // into the first property.
        std::string text = open + std::string(component.begin);
        if (!text.ends_with('\n'))
            text += "\r\n";
        for (std::size_t line = first; line < std::min(lines.size(), first + partLines); ++line)
            text += lines[line];
        OwnedComponent part = parseOne(text + "END:" + component.name + "\r\n" + close, isCalendar);
        if (!part)
            continue;
        takeErrorNotes(part.get(), unreadable);
        if (!built) {
            built = std::move(part);
            continue;
        }
        std::vector<icalproperty*> properties;
        for (icalproperty* property = icalcomponent_get_first_property(part.get(), ICAL_ANY_PROPERTY);
             property; property = icalcomponent_get_next_property(part.get(), ICAL_ANY_PROPERTY))
            properties.push_back(property);
        // The first part that parsed became the component; later ones hand over their properties
        // in line order. A property has one parent in libical, so it leaves the part before it
        // joins the built component, or both would free it.
        for (icalproperty* property : properties) {
            icalcomponent_remove_property(part.get(), property);
            icalcomponent_add_property(built.get(), property);
        }
    }
    if (!built)
        return built;
    // The outline's depth limit bounds this recursion.
    for (const std::size_t child : component.children)
        if (OwnedComponent made = build(outline, child, unreadable))
            icalcomponent_add_component(built.get(), made.release());
    return built;
}
} // namespace

void removeProperties(icalcomponent* component, icalproperty_kind kind) {
    // Asks for the first match anew after each removal, so no iterator has to survive the change.
    while (icalproperty* property = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

std::optional<ICalendarDocument> ICalendarDocument::parse(std::string_view text, std::string* refusal) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const auto outline = ICalendarOutline::of(text);
    if (!outline || outline->refusal()) {
        if (refusal)
            *refusal = outline ? *outline->refusal() : "not a complete iCalendar object";
        return std::nullopt;
    }
    // Begins with what the outline left out; build adds libical's own notes after it.
    std::vector<std::string> unreadable = outline->skipped();
    OwnedComponent calendar = build(*outline, 0, unreadable);
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
        if (refusal)
            *refusal = "not a complete iCalendar object";
        return std::nullopt;
    }
    ICalendarDocument document(std::move(calendar));
    document.unreadableLines_ = std::move(unreadable);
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

namespace {
std::string uidOf(icalcomponent* event) {
    const char* uid = icalcomponent_get_uid(event);
    return uid ? uid : "";
}

std::string tzidOf(icalcomponent* zone) {
    icalproperty* property = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
    const char* tzid = property ? icalproperty_get_tzid(property) : nullptr;
    return tzid ? tzid : "";
}

std::vector<icalcomponent*> componentsOf(icalcomponent* calendar, icalcomponent_kind kind) {
    std::vector<icalcomponent*> components;
    for (icalcomponent* component = icalcomponent_get_first_component(calendar, kind); component;
         component = icalcomponent_get_next_component(calendar, kind))
        components.push_back(component);
    return components;
}
} // namespace

// The second call goes on from where the first left the iterator inside the component, so the
// order of the two matters.
bool ICalendarDocument::holdsSeveralEvents() const {
    return icalcomponent_get_first_component(calendar(), ICAL_VEVENT_COMPONENT) &&
           icalcomponent_get_next_component(calendar(), ICAL_VEVENT_COMPONENT);
}

std::vector<std::string> ICalendarDocument::uids() const {
    const std::vector<icalcomponent*> all = events();
    // Most items hold one event: nothing to tell apart.
    if (all.size() == 1)
        return {uidOf(all.front())};
    std::vector<std::string> uids;
    // The set tells which UIDs were met, the vector keeps file order: a, b, a gives a, b.
    std::set<std::string> seen;
    for (icalcomponent* event : all)
        if (std::string uid = uidOf(event); seen.insert(uid).second)
            uids.push_back(std::move(uid));
    return uids;
}

// Works on clones throughout, as a component or property has one parent and this document keeps
// its own. A UID that no event has gives a calendar with properties and zones but no events.
ICalendarDocument ICalendarDocument::eventsOf(const std::string& uid) const {
    OwnedComponent calendar(icalcomponent_new_vcalendar());
    for (icalproperty* property = icalcomponent_get_first_property(calendar_.get(), ICAL_ANY_PROPERTY);
         property; property = icalcomponent_get_next_property(calendar_.get(), ICAL_ANY_PROPERTY))
        icalcomponent_add_property(calendar.get(), icalproperty_new_clone(property));
    for (icalcomponent* zone : componentsOf(calendar_.get(), ICAL_VTIMEZONE_COMPONENT))
        icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(zone));
    for (icalcomponent* event : events())
        if (uidOf(event) == uid)
            icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(event));
    return ICalendarDocument(std::move(calendar));
}

// The list of events is made beforehand, so they can be removed and freed while it is walked.
// Given a document without events, this simply deletes the UID's events. The other document is
// only read: what is taken from it is cloned, and the new events go to the end of the calendar.
void ICalendarDocument::replaceEventsOf(const std::string& uid, const ICalendarDocument& events) {
    for (icalcomponent* event : this->events())
        if (uidOf(event) == uid) {
            icalcomponent_remove_component(calendar_.get(), event);
            icalcomponent_free(event);
        }
    std::set<std::string> zones;
    for (icalcomponent* zone : componentsOf(calendar_.get(), ICAL_VTIMEZONE_COMPONENT))
        zones.insert(tzidOf(zone));
    for (icalcomponent* zone : componentsOf(events.calendar(), ICAL_VTIMEZONE_COMPONENT))
        if (!zones.contains(tzidOf(zone)))
            icalcomponent_add_component(calendar_.get(), icalcomponent_new_clone(zone));
    for (icalcomponent* event : events.events())
        icalcomponent_add_component(calendar_.get(), icalcomponent_new_clone(event));
}

std::string ICalendarDocument::text() const {
    // The _r variant hands over a buffer the caller must free, so the text is copied out first. A
    // null result becomes an empty string, and free accepts null.
    char* text = icalcomponent_as_ical_string_r(calendar());
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

} // namespace platform::eventkit
