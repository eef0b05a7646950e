#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/IncomingShareHandling.h"
#include "Tandri/Sync/SyncEnvironment.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What the probe steps work on: the app's sync environment (its services,
// the shell's notification step, the device, the one gate), settings, store,
// defaults and notification centre, and the incoming-share path.
struct LaunchArgumentProbeContext {
    SyncEnvironment& sync;
    SettingsStore& settings;
    platform::persistence::ModelContext& modelContext;
    platform::UserDefaults& defaults;
    platform::NotificationCenter& notificationCenter;
    std::function<IncomingShareEnvironment&()> incomingShares;

    AppServices& services() const { return sync.services; }
};

// The argument after the first occurrence of the flag, trimmed; none when the
// flag is missing or last, or the value is blank. Later occurrences are never read.
std::optional<std::string> launchArgumentValue(const std::string& flag,
                                               const std::vector<std::string>& arguments);
// Whether one argument is the flag, whole and with its case.
bool launchArgumentsContain(const std::vector<std::string>& arguments, const std::string& flag);

// "-KovaltMoveSeriesFromOccurrence": 2 unless a 64-bit decimal is given, at least 0.
std::int64_t moveSeriesOccurrenceIndex(const std::vector<std::string>& arguments);
// "-KovaltEventCommentOccurrence": none unless a 64-bit decimal is given, at least 0.
std::optional<std::int64_t> eventCommentOccurrenceIndex(const std::vector<std::string>& arguments);

// Runs the step of every probe switch among the arguments once, in the fixed
// order of the switches whatever the order of the arguments, each to its end
// before the next; each writes its own console lines and none stops the
// others. Main actor; blocks; never throws.
void runLaunchArgumentProbes(const LaunchArgumentProbeContext& context,
                             const std::vector<std::string>& arguments);

} // namespace tandri
