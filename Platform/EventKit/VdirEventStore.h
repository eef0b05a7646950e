#pragma once

#include "Platform/EventKit/ICalendarEventStore.h"

#include <filesystem>

namespace platform::eventkit {

// An event store over a folder of calendars in the vdir layout that khal and
// vdirsyncer share: one folder per calendar (its name is the calendar's
// identifier) holding "displayname", "color" ("#RRGGBB") and one ".ics" file
// per event. All calendars belong to one local account; there is no default
// calendar. The store names new folders and files itself, so no text from a
// file or an event ever picks a path. Access is the app's own setting,
// kept in CalendarAccessFile; a request grants it.
class VdirEventStore final : public ICalendarEventStore {
public:
    explicit VdirEventStore(std::filesystem::path root, EventStoreOptions options = {});
};

} // namespace platform::eventkit
