#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Settings/OwnRelayedSettings.h"
#include "Tandri/Settings/OwnSettingsRecordService.h"
#include "Tandri/Settings/SettingsStore.h"

#include <optional>
#include <vector>

namespace tandri {

struct RelayedOwnSettings {
    OwnRelayedSettings merged;
    // The calendar list the relay used; absent without full calendar access.
    std::optional<std::vector<CalendarDescriptor>> calendars;
};

// One exchange with the user's other devices: build this device's value,
// merge it with the cloud's, adopt the result and save it when it differs
// from what the cloud held. `calendars` is the event calendar list when the
// app has full calendar access, else absent. Absent when the fetch, the
// reading of the record or the save failed; the failure is logged.
std::optional<RelayedOwnSettings>
relayOwnSettings(OwnSettingsRecordService& cloud, SettingsStore& store,
                 const std::optional<std::vector<CalendarDescriptor>>& calendars,
                 const platform::Calendar& calendar,
                 const platform::ProcessInfo& process = platform::ProcessInfo::current());

} // namespace tandri
