#pragma once

#include "Tandri/Calendar/CalendarDescriptor.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

class CalendarAccessService;
class SettingsStore;

// The calendars an own event may go to, and the one preselected.
struct CreateInviteCalendarChoices {
    // The writable calendars the user shares, by title.
    std::vector<CalendarDescriptor> choices;
    // The last own event's calendar, else the store's default, else "Kovalt",
    // else the first choice; only ever one of the choices.
    std::optional<std::string> calendarID;

    static CreateInviteCalendarChoices load(const CalendarAccessService& calendarAccess,
                                            const SettingsStore& settings);
};

} // namespace tandri
