#pragma once

#include "Tandri/Calendar/ValueHash.h"

#include <string>

namespace tandri {

// One of the user's event calendars, identified by id.
struct CalendarDescriptor {
    std::string id;
    std::string title;
    std::string colorHex;
    bool allowsContentModifications = false;
    std::string sourceTitle; // the account holding the calendar; empty when it has none

    bool operator==(const CalendarDescriptor&) const = default;
};

} // namespace tandri

template <> struct std::hash<tandri::CalendarDescriptor> {
    std::size_t operator()(const tandri::CalendarDescriptor& c) const {
        return tandri::combinedHash(c.id, c.title, c.colorHex, c.allowsContentModifications, c.sourceTitle);
    }
};
