#pragma once

#include "Platform/EventKit/OwnedComponent.h"

#include <libical/ical.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::eventkit {

// Removes every property of the kind from the component.
void removeProperties(icalcomponent* component, icalproperty_kind kind);

// One parsed iCalendar object (VCALENDAR) that owns its libical tree.
class ICalendarDocument {
public:
    // Absent when the text holds no complete VCALENDAR (garbage, a truncated
    // file) or one nested too deeply; refusal, when given, says which. CRLF or
    // LF line ends, folded lines and a byte-order mark are read; lines too
    // long to read and DURATIONs over 100 years are left out, and an END that
    // names another component ends what it can, each noted as unreadable.
    static std::optional<ICalendarDocument> parse(std::string_view text, std::string* refusal = nullptr);
    // An empty VCALENDAR with VERSION and PRODID, the product being the app's name.
    static ICalendarDocument makeEmpty();

    icalcomponent* calendar() const { return calendar_.get(); }
    // Every VEVENT, in file order.
    std::vector<icalcomponent*> events() const;
    // More than one VEVENT, whatever their UIDs.
    bool holdsSeveralEvents() const;
    // The UIDs of the VEVENTs, each once, in file order; "" for a VEVENT without one.
    std::vector<std::string> uids() const;
    // A document of the VEVENTs with the UID, and copies of this one's
    // calendar properties and zones.
    ICalendarDocument eventsOf(const std::string& uid) const;
    // This document's VEVENTs with the UID give way to the other's VEVENTs,
    // and to the zones this one lacks; the rest stays as it is.
    void replaceEventsOf(const std::string& uid, const ICalendarDocument& events);

    // What libical could not read when parsing (its X-LIC-ERROR notes, which
    // are taken out of the tree so that they are never written back).
    const std::vector<std::string>& unreadableLines() const { return unreadableLines_; }
    // RFC 5545 text with CRLF line ends and folded lines.
    std::string text() const;

private:
    explicit ICalendarDocument(OwnedComponent calendar) : calendar_(std::move(calendar)) {}

    OwnedComponent calendar_;
    std::vector<std::string> unreadableLines_;
};

} // namespace platform::eventkit
