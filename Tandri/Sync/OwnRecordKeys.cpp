#include "Tandri/Sync/OwnRecordKeys.h"

#include "Tandri/Calendar/EventMirrorKeyInheritance.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Calendar/OwnRecordAdoptionPolicy.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Sync/SyncKeyOperations.h"
#include "Tandri/Sync/SyncLogger.h"

#include <iterator>
#include <utility>

namespace tandri {

namespace {

using Mirrors = OwnRecordKeys::Mirrors;
using KeySet = OwnRecordKeys::KeySet;

// Within this long after a Mac of the user began uploading, a phone asks the
// cloud for records the Mac may have written for its events.
constexpr double macUploadLookupSeconds = 45 * 86400.0;

void setAsideHardDeletes(OwnRecordKeys& keys, const SyncRunStart& start, const EventMirrorService& mirrors) {
    keys.hardDeleteMirrors = mirrors.liveMirrorsOutsideWindows(start.storedOwnMirrors, start.sharingWindows);
    for (const auto& mirror : keys.hardDeleteMirrors)
        keys.hardDeleteKeys.insert(mirror->mirrorKey);
    for (const auto& mirror : start.storedOwnMirrors)
        if (!keys.hardDeleteKeys.contains(mirror->mirrorKey))
            keys.workingMirrors.push_back(mirror);
    for (const auto& shadow : start.storedShadows)
        if (!keys.hardDeleteKeys.contains(shadow->id))
            keys.workingShadows.push_back(shadow);
}

void collectUploadedShadowIDs(OwnRecordKeys& keys, const SyncRunStart& start) {
    for (const auto& shadow : start.storedShadows) {
        if (!shadow->lastUploadedAt)
            continue;
        keys.uploadedShadowIDs.insert(shadow->id);
        if (!shadow->isTombstone)
            keys.uploadedLiveShadowIDs.insert(shadow->id);
    }
    keys.uploadedTombstoneIDs =
        SyncKeyOperations::keysExcept(keys.uploadedLiveShadowIDs, keys.uploadedShadowIDs);
}

std::size_t vanishedUploadCount(const OwnRecordKeys& keys, const CalendarSourceEvents& eligible) {
    auto effective = SyncKeyOperations::occurrenceKeysInheriting(eligible, keys.rescheduledKeys);
    const KeySet effectiveKeys(std::make_move_iterator(effective.begin()),
                               std::make_move_iterator(effective.end()));
    std::size_t vanished = 0;
    for (const auto& id : keys.uploadedLiveShadowIDs)
        vanished += effectiveKeys.contains(id) ? 0 : 1;
    return vanished;
}

bool lookupWanted(const SyncRun& run, const SyncRunStart& start, const OwnRecordKeys& keys,
                  const CalendarSourceEvents& eligible) {
    if (!start.cloudEligible || !run.services.cloudKit || run.runsOnMac())
        return false;
    const auto& macUploadsSince = run.settings.macUploadsOwnEventsAt().get();
    const bool macRecentlyUploading =
        macUploadsSince && run.runStart().timeIntervalSince(*macUploadsSince) < macUploadLookupSeconds;
    return vanishedUploadCount(keys, eligible) > 0 || macRecentlyUploading;
}

// The cloud list for the adoption; the known own cloud mirrors are set on success.
Mirrors lookUpByStableKeys(SyncRun& run, OwnRecordKeys& keys, const CalendarSourceEvents& eligible) {
    std::set<std::string> wanted;
    for (auto& key : SyncKeyOperations::stableKeysToLookUp(eligible, keys.uploadedLiveShadowIDs,
                                                           keys.rescheduledKeys, keys.stableKeys))
        if (!key.empty())
            wanted.insert(std::move(key));
    if (wanted.empty())
        return {};
    try {
        auto found = run.services.cloudKit->fetchOwnEventMirrorsByStableKeys(
            wanted, run.settings.currentMemberID().get(), run.cancellation);
        run.mark("cloudOwnMirrorsLookedUp keys=" + std::to_string(wanted.size()) +
                 " found=" + std::to_string(found.size()));
        keys.knownOwnCloudMirrors = found;
        return found;
    } catch (const std::exception& error) {
        run.throwIfCancelled();
        logSyncMessage("foregroundSync own record lookup failed error=" +
                       diagnosticTextForCloudKitError(error));
        return {};
    }
}

} // namespace

Mirrors OwnRecordKeys::neverUploadedHardDeletes() const {
    Mirrors neverUploaded;
    for (const auto& mirror : hardDeleteMirrors)
        if (!uploadedShadowIDs.contains(mirror->mirrorKey))
            neverUploaded.push_back(mirror);
    return neverUploaded;
}

const OccurrenceKeyMap* OwnRecordKeys::stableKeysFor(const StableKeysBatch& batch) const {
    return stableKeysBatch == batch ? &stableKeys : nullptr;
}

OwnRecordKeys resolveOwnRecordKeys(SyncRun& run, const SyncRunStart& start) {
    const EventMirrorService& mirrorService = run.services.eventMirrorService;
    const SettingsStore& settings = run.settings;
    const bool onMac = run.runsOnMac();
    OwnRecordKeys keys;
    keys.noUploadedShadows = hasNoUploadedShadows(start.storedShadows);
    if (start.cloudEligible && run.services.cloudKit && (onMac || keys.noUploadedShadows)) {
        keys.fetchedOwnMirrors =
            run.services.cloudKit->fetchOwnEventMirrors(settings.currentMemberID().get());
        run.throwIfCancelled();
        run.mark("cloudOwnMirrorsFetched count=" + std::to_string(keys.fetchedOwnMirrors->size()));
    }
    setAsideHardDeletes(keys, start, mirrorService);

    // A Mac's own records are named after its own keys; they would only mislead the matching.
    Mirrors withFetched;
    if (keys.fetchedOwnMirrors && !onMac) {
        withFetched = keys.workingMirrors;
        withFetched.insert(withFetched.end(), keys.fetchedOwnMirrors->begin(), keys.fetchedOwnMirrors->end());
    }
    keys.rescheduledKeys = EventMirrorKeyPolicy::keysForRescheduledEvents(
        start.localEvents.events, keys.workingShadows,
        withFetched.empty() ? keys.workingMirrors : withFetched, true);
    if (!keys.rescheduledKeys.empty())
        logSyncMessage("foregroundSync rescheduled events keep their keys count=" +
                       std::to_string(keys.rescheduledKeys.size()));

    const auto& selected = settings.selectedCalendarIDs().get();
    CalendarSourceEvents eligibleCopy;
    const CalendarSourceEvents& eligible = mirrorService.eligibleSourceEvents(
        start.localEvents.events, selected, start.sharingWindows, eligibleCopy);
    keys.stableKeys = EventMirrorKeyPolicy::stableKeys(eligible, run.services.device.calendar);
    keys.stableKeysBatch = {&start.localEvents.events, start.localEvents.events.size(), selected,
                            start.sharingWindows, run.services.device.calendar.timeZone().identifier()};
    collectUploadedShadowIDs(keys, start);
    const CalendarAccessService& calendarAccess = run.services.calendarAccess;
    keys.knownCalendarIDs = hasFullAccess(calendarAccess.authorizationState())
                                ? SyncKeyOperations::calendarIDs(calendarAccess.eventCalendars())
                                : selected;

    Mirrors cloudList;
    if (keys.fetchedOwnMirrors) {
        keys.knownOwnCloudMirrors = keys.fetchedOwnMirrors;
        cloudList = *keys.fetchedOwnMirrors;
    } else if (lookupWanted(run, start, keys, eligible)) {
        cloudList = lookUpByStableKeys(run, keys, eligible);
    }

    // Lent to the policy and taken back rather than copied: they are the size of the calendars.
    OwnRecordAdoptionPolicy::Inputs inputs{
        .events = &eligible,
        .stableKeys = std::move(keys.stableKeys),
        .inheritedKeys = std::move(keys.rescheduledKeys),
        .uploadedTombstoneKeys = std::move(keys.uploadedTombstoneIDs),
        .uploadedLiveKeys = std::move(keys.uploadedLiveShadowIDs),
        .cloudMirrors = std::move(cloudList),
        .cloudListFetched = keys.fetchedOwnMirrors.has_value(),
        .stableKeysReliable = cloudMirrorsHaveStableKeys(onMac, keys.fetchedOwnMirrors),
        .onMac = onMac,
        .deviceCalendars = keys.knownCalendarIDs,
    };
    auto resolution = OwnRecordAdoptionPolicy::resolveRecordNames(inputs);
    keys.stableKeys = std::move(inputs.stableKeys);
    keys.rescheduledKeys = std::move(inputs.inheritedKeys);
    keys.uploadedTombstoneIDs = std::move(inputs.uploadedTombstoneKeys);
    keys.uploadedLiveShadowIDs = std::move(inputs.uploadedLiveKeys);
    keys.mirrorKeyMap = std::move(resolution.keyMap);
    keys.heldKeys = std::move(resolution.heldKeys);
    keys.adoptedNames = std::move(resolution.adoptedNames);
    if (!keys.adoptedNames.empty() || !keys.heldKeys.empty())
        logSyncMessage("foregroundSync own records adopted=" + std::to_string(keys.adoptedNames.size()) +
                       " held=" + std::to_string(keys.heldKeys.size()));
    return keys;
}

} // namespace tandri
