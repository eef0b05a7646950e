#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/DisplayMirrors.h"

#include <set>
#include <string>

namespace platform::persistence {
class ModelContext;
}

namespace tandri {

class CalendarAccessService;

// What the calendar tab reads to show the user's own events of one week.
struct LocalDisplayMirrorSources {
    const CalendarAccessService& calendarAccess;
    platform::persistence::ModelContext& modelContext; // for the live shadows
    const MirrorList& storedMirrors;                   // every stored mirror, query order
    std::string currentMemberID;
    std::set<std::string> selectedCalendarIDs;
    bool runsAsMacApp = false;
};

// The user's events of the week as the calendars hold them now, as display
// mirrors merged with the user's stored mirrors; on a Mac also the stored
// mirrors of shared calendars this Mac lacks. Reads the calendars
// synchronously; a failed shadow fetch counts as no shadows.
MirrorList loadLocalDisplayMirrors(const LocalDisplayMirrorSources& sources,
                                   const platform::DateInterval& week, const platform::Calendar& calendar);

} // namespace tandri
