/*
 * Runs one round of the exchange: fetch the cloud's copy, merge it with the store's, adopt the
 * result locally and write it back if it changed. An exception in any of these steps ends the
 * round with an absent result, but a local adoption that has already happened stays.
 */
#include "Tandri/Settings/OwnSettingsRelay.h"

#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Settings/OwnRelayedSettingsFromRecord.h"
#include "Tandri/Sync/SyncLogger.h"

namespace tandri {

namespace {

// A Mac copy that uploads the user's own events says so at most once a day.
void refreshMacHeartbeat(SettingsStore& store) {
    const platform::Date now = store.now();
    const auto& previous = store.macUploadsOwnEventsAt().get();
    // A date ahead of the clock counts as stale, or a clock once set too far forward would hold
    // back renewal until that date passed. At 86399 seconds the mark is still fresh, at 86400 it
    // is renewed.
    const bool fresh = previous && *previous <= now && now.timeIntervalSince(*previous) < 86400;
    if (!fresh)
        store.setMacUploadsOwnEventsAt(platform::flooredToWholeSecond(now));
}

} // namespace

std::optional<RelayedOwnSettings>
relayOwnSettings(OwnSettingsRecordService& cloud, SettingsStore& store,
                 const std::optional<std::vector<CalendarDescriptor>>& calendars,
                 const platform::Calendar& calendar, const platform::ProcessInfo& process) {
    if (process.runsAsMacApp())
        refreshMacHeartbeat(store);
    try {
        std::optional<OwnRelayedSettings> remote;
        if (const auto record = cloud.fetchOwnSettingsRecord())
            remote = ownRelayedSettingsFromRecord(*record);
        const OwnRelayedSettings merged =
            OwnRelayedSettings::merge(store.buildRelayedSettings(calendars), remote, calendar);
        // Adopted before the save, so the store has the merged settings even when the cloud
        // refuses the write.
        store.adoptRelayedSettings(merged, calendars, calendar);
        // A missing record compares as an empty value, so a device with nothing to relay does not
        // write one.
        if (merged != remote.value_or(OwnRelayedSettings::empty()))
            cloud.saveOwnSettings(merged);
        return RelayedOwnSettings{merged, calendars};
    } catch (const std::exception& error) {
        logSyncMessage("relayOwnSettings failed error=" + diagnosticTextForCloudKitError(error));
        return std::nullopt;
    }
}

} // namespace tandri
