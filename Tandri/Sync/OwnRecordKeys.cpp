/*
 * Settles the record key each shared occurrence is written under and gathers what the store and
 * the cloud already hold. The work runs in stages that feed each other: uploaded IDs and hard
 * deletes, an optional read of the own zone, rescheduled keys, stable keys, and last the adoption
 * policy, which yields the key map, the held keys and the adopted names. The stages that read the
 * context for unsaved or changed rows come before the first cloud call. Books owned by the cloud
 * service carry answers from run to run; without the service the same answers are made afresh.
 */
#include "Tandri/Sync/OwnRecordKeys.h"

#include "Tandri/Calendar/EventMirrorKeyInheritance.h"
#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Calendar/OwnRecordAdoptionPolicy.h"
#include "Tandri/Calendar/StableKeyBook.h"
#include "Tandri/Calendar/UploadedKeyCoverage.h"
#include "Tandri/Calendar/UploadedShadowIDBook.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Sync/SyncKeyOperations.h"
#include "Tandri/Sync/SyncLogger.h"

#include <utility>

namespace tandri {

namespace {

using Mirrors = OwnRecordKeys::Mirrors;
using KeySet = OwnRecordKeys::KeySet;

// Within this long after a Mac of the user began uploading, a phone asks the
// cloud for records the Mac may have written for its events.
constexpr double macUploadLookupSeconds = 45 * 86400.0;

// Splits the stored rows by key. With stored mirrors k1, k2, k3 and only k2 outside the windows,
// hardDeleteKeys is {k2} and the working lists keep the rows of k1 and k3.
void setAsideHardDeletes(OwnRecordKeys& keys, const SyncRunStart& start, SyncRun& run) {
    const EventMirrorService& mirrors = run.services.eventMirrorService;
    if (run.services.cloudKit) {
        KeptHardDeletes& kept = run.services.cloudKit->keptHardDeletes();
        const auto changed = kept.changedKeys(run.context, start.sharingWindows);
        keys.hardDeleteMirrors = mirrors.liveMirrorsOutsideWindows(
            *start.storedOwnMirrors, start.sharingWindows,
            EventMirrorService::KeptRows<EventMirror>{kept.selection, changed});
    } else {
        keys.hardDeleteMirrors =
            mirrors.liveMirrorsOutsideWindows(*start.storedOwnMirrors, start.sharingWindows);
    }
    // Mostly none: the stored lists then serve as they are, not copied.
    if (keys.hardDeleteMirrors.empty())
        return;
    for (const auto& mirror : keys.hardDeleteMirrors)
        keys.hardDeleteKeys.insert(mirror->mirrorKey);
    // Set even if no row is left to add: when every stored mirror is a hard delete, the working
    // list must be present and empty, or workingMirrorsOf would fall back to the full stored list.
    keys.workingMirrors.emplace();
    for (const auto& mirror : *start.storedOwnMirrors)
        if (!keys.hardDeleteKeys.contains(mirror->mirrorKey))
            keys.workingMirrors->push_back(mirror);
    // A shadow's id is compared with mirror keys, so a mirror and its shadow leave together and
    // neither can pass its key on to a rescheduled event.
    keys.workingShadows.emplace();
    for (const auto& shadow : *start.storedShadows)
        if (!keys.hardDeleteKeys.contains(shadow->id))
            keys.workingShadows->push_back(shadow);
}

// Whether to look the events up by stable key; the coverage is brought to
// the events when it is to be asked.
bool lookupWanted(const SyncRun& run, const SyncRunStart& start, const OwnRecordKeys& keys,
                  const CalendarSourceEvents& eligible, const EventBatchChanges::Step& eligibleStep,
                  const UploadedShadowIDBook::IDs& ids) {
    // A Mac is left out because an eligible one reads its whole zone instead.
    if (!start.cloudEligible || !run.services.cloudKit || run.runsOnMac())
        return false;
    // Must come before anyKeyMissing below and before stableKeysToLookUp in lookUpByStableKeys,
    // which both ask this coverage.
    UploadedKeyCoverage& coverage = run.services.cloudKit->uploadedKeyCoverage();
    coverage.update(eligible, eligibleStep, ids);
    // The bound is exclusive: 44 days after the Mac began the look-up is still wanted, at exactly
    // 45 days it no longer is. Without a recorded start this reason does not apply.
    const auto& macUploadsSince = run.settings.macUploadsOwnEventsAt().get();
    const bool macRecentlyUploading =
        macUploadsSince && run.runStart().timeIntervalSince(*macUploadsSince) < macUploadLookupSeconds;
    return coverage.anyKeyMissing(keys.rescheduledKeys, ids) || macRecentlyUploading;
}

// The cloud list for the adoption; the known own cloud mirrors are set on success.
Mirrors lookUpByStableKeys(SyncRun& run, OwnRecordKeys& keys, const UploadedShadowIDBook::IDs& ids) {
    // Relies on lookupWanted having just brought the coverage to the same events, and on
    // stableKeys being filled already.
    const std::set<std::string> wanted = run.services.cloudKit->uploadedKeyCoverage().stableKeysToLookUp(
        keys.rescheduledKeys, *keys.stableKeys, ids);
    // Nothing to ask for, so no request is made and knownOwnCloudMirrors stays absent.
    if (wanted.empty())
        return {};
    try {
        auto found = run.services.cloudKit->fetchOwnEventMirrorsByStableKeys(
            wanted, run.settings.currentMemberID().get(), run.cancellation);
        run.mark("cloudOwnMirrorsLookedUp keys=" + std::to_string(wanted.size()) +
                 " found=" + std::to_string(found.size()));
        // Set even when nothing was found: an empty list means the cloud answered, an absent one
        // that it was not asked or the look-up failed.
        keys.knownOwnCloudMirrors = found;
        return found;
    } catch (const std::exception& error) {
        // Checked first, so that a cancelled run ends here and is not logged and carried on as a
        // failed look-up.
        run.throwIfCancelled();
        logSyncMessage("foregroundSync own record lookup failed error=" +
                       diagnosticTextForCloudKitError(error));
        return {};
    }
}

} // namespace

// Tests each hard delete against the uploaded IDs: with hard deletes k1 and k2 and only k1
// uploaded, the result is k2.
OwnRecordKeys::StoredMirrors OwnRecordKeys::neverUploadedHardDeletes() const {
    StoredMirrors neverUploaded;
    for (const auto& mirror : hardDeleteMirrors)
        if (!uploadedShadowIDs->contains(mirror->mirrorKey))
            neverUploaded.push_back(mirror);
    return neverUploaded;
}

// An absent batch equals no batch, so keys not made from a read are never handed out. The events
// are compared by address and count, not content, so the list must stay unchanged in between. The
// pointer is owned by stableKeys and lasts no longer than that map.
const OccurrenceKeyMap* OwnRecordKeys::stableKeysFor(const StableKeysBatch& batch) const {
    return stableKeysBatch == batch ? stableKeys.get() : nullptr;
}

OwnRecordKeys resolveOwnRecordKeys(SyncRun& run, const SyncRunStart& start) {
    const EventMirrorService& mirrorService = run.services.eventMirrorService;
    const SettingsStore& settings = run.settings;
    const bool onMac = run.runsOnMac();
    OwnRecordKeys keys;
    keys.noUploadedShadows = hasNoUploadedShadows(*start.storedShadows);
    // Before any call to the cloud, while the context holds the shadows as they were read.
    UploadedShadowIDBook fresh;
    const UploadedShadowIDBook::IDs uploaded =
        (run.services.cloudKit ? run.services.cloudKit->uploadedShadowIDBook() : fresh)
            .ids(*start.storedShadows, run.context, start.unsavedShadowChangesAtRead);
    keys.uploadedShadowIDs = uploaded.uploaded;
    keys.uploadedTombstoneIDs = uploaded.tombstones;
    // Ahead of the rescheduled keys, which need hardDeleteKeys and the working lists.
    setAsideHardDeletes(keys, start, run);
    const CalendarSourceEvents& events = start.localEvents.events;
    // Every book below is handed this one step; without a cloud service there are no books to keep.
    const EventBatchChanges::Step step = run.services.cloudKit
                                             ? run.services.cloudKit->eventBatchChanges().step(
                                                   events, start.localEvents.number, start.localEvents.change)
                                             : EventBatchChanges::Step{};
    // Before any call to the cloud too; made from the whole lists below when the book cannot tell.
    std::optional<OccurrenceKeyMap> keptRescheduledKeys;
    // The book is also told of unsaved shadow or mirror changes, and may answer with nothing,
    // which leaves the work to the whole lists.
    if (run.services.cloudKit)
        keptRescheduledKeys = run.services.cloudKit->rescheduledKeyBook().rescheduledKeys(
            events, step,
            {*start.storedShadows, *start.storedOwnMirrors, settings.currentMemberID().get(),
             start.unsavedShadowChangesAtRead || run.context.hasChanges<EventMirror>()},
            keys.hardDeleteKeys, run.context);
    // A phone with an uploaded shadow skips this read and may look up single keys further down. An
    // error from this fetch is not caught here and leaves the function, unlike one from the
    // look-up.
    if (start.cloudEligible && run.services.cloudKit && (onMac || keys.noUploadedShadows)) {
        keys.fetchedOwnMirrors =
            run.services.cloudKit->fetchOwnEventMirrors(settings.currentMemberID().get());
        // The fetch is not given the run's token, so a cancellation during it is noticed here,
        // before its result is used.
        run.throwIfCancelled();
        run.mark("cloudOwnMirrorsFetched count=" + std::to_string(keys.fetchedOwnMirrors->size()));
    }

    // A Mac's own records are named after its own keys; they would only mislead the matching.
    OwnRecordKeys::StoredMirrors withFetched;
    const OwnRecordKeys::StoredMirrors& workingMirrors = keys.workingMirrorsOf(start);
    if (keys.fetchedOwnMirrors && !onMac) {
        withFetched = workingMirrors;
        withFetched.insert(withFetched.end(), keys.fetchedOwnMirrors->begin(), keys.fetchedOwnMirrors->end());
    }
    // The kept answer was made from the stored lists alone, so it serves only when no fetched
    // mirrors were joined to them. Otherwise the keys are worked out again from the joined list.
    keys.rescheduledKeys = keptRescheduledKeys && withFetched.empty()
                               ? std::move(*keptRescheduledKeys)
                               : EventMirrorKeyPolicy::keysForRescheduledEvents(
                                     events, keys.workingShadowsOf(start),
                                     withFetched.empty() ? workingMirrors : withFetched, true);
    if (!keys.rescheduledKeys.empty())
        logSyncMessage("foregroundSync rescheduled events keep their keys count=" +
                       std::to_string(keys.rescheduledKeys.size()));

    const auto& selected = settings.selectedCalendarIDs().get();
    // Declared here because eligible may refer to it, and the policy's inputs point to eligible
    // until the end.
    CalendarSourceEvents eligibleCopy;
    const CalendarSourceEvents& eligible =
        run.services.cloudKit
            ? run.services.cloudKit->eligibleEventsBook().eligible(mirrorService, events, step, selected,
                                                                   start.sharingWindows, eligibleCopy)
            : mirrorService.eligibleSourceEvents(events, selected, start.sharingWindows, eligibleCopy);
    EventBatchChanges::Step fewerStep;
    if (&eligible != &events && run.services.cloudKit)
        fewerStep = run.services.cloudKit->eligibleBatchChanges().step(eligible);
    // A step describes the changes of one particular list. The first one fits only when eligible
    // is the events list itself, hence the comparison by address; a shorter list has its own step.
    const EventBatchChanges::Step& eligibleStep = &eligible == &events ? step : fewerStep;
    StableKeyBook freshBook;
    StableKeyBook& stableKeyBook = run.services.cloudKit ? run.services.cloudKit->stableKeyBook() : freshBook;
    keys.stableKeys = stableKeyBook.stableKeys(eligible, eligibleStep, run.services.device.calendar);
    // Asked after stableKeys(), since it describes what that answer changed.
    keys.stableKeyChanges = stableKeyBook.changes();
    // Records the whole events list, not the eligible one, because the planning asks with the list
    // it reads itself.
    keys.stableKeysBatch = {&events, events.size(), selected, start.sharingWindows,
                            run.services.device.calendar.timeZone().identifier()};
    const CalendarAccessService& calendarAccess = run.services.calendarAccess;
    // Without full access the device's calendars are not listed, and the selected ones stand in
    // for them.
    keys.knownCalendarIDs = hasFullAccess(calendarAccess.authorizationState())
                                ? SyncKeyOperations::calendarIDs(calendarAccess.eventCalendars())
                                : selected;

    // Filled from the whole zone or from the look-up, never both. The policy learns which through
    // cloudListFetched, which is true only for the whole zone, so a missing record in a partial
    // list can be told from one the zone lacks.
    Mirrors cloudList;
    if (keys.fetchedOwnMirrors) {
        keys.knownOwnCloudMirrors = keys.fetchedOwnMirrors;
        cloudList = *keys.fetchedOwnMirrors;
    } else if (lookupWanted(run, start, keys, eligible, eligibleStep, uploaded)) {
        cloudList = lookUpByStableKeys(run, keys, uploaded);
    }

    // Lent to the policy and taken back rather than copied: they are the size of the calendars.
    OwnRecordAdoptionPolicy::Inputs inputs{
        .events = &eligible,
        .stableKeys = keys.stableKeys,
        .inheritedKeys = std::move(keys.rescheduledKeys),
        .uploadedTombstoneKeys = keys.uploadedTombstoneIDs,
        .uploadedKeys = keys.uploadedShadowIDs,
        .cloudMirrors = std::move(cloudList),
        .cloudListFetched = keys.fetchedOwnMirrors.has_value(),
        .stableKeysReliable = cloudMirrorsHaveStableKeys(onMac, keys.fetchedOwnMirrors),
        .onMac = onMac,
        .deviceCalendars = keys.knownCalendarIDs,
    };
    auto resolution = OwnRecordAdoptionPolicy::resolveRecordNames(inputs);
    // Between the loan and this line keys.rescheduledKeys is moved from and must not be read.
    keys.rescheduledKeys = std::move(inputs.inheritedKeys);
    keys.mirrorKeyMap = std::move(resolution.keyMap);
    // The planning drops new rows under these keys but still counts the keys as existing.
    keys.heldKeys = std::move(resolution.heldKeys);
    keys.adoptedNames = std::move(resolution.adoptedNames);
    if (!keys.adoptedNames.empty() || !keys.heldKeys.empty())
        logSyncMessage("foregroundSync own records adopted=" + std::to_string(keys.adoptedNames.size()) +
                       " held=" + std::to_string(keys.heldKeys.size()));
    return keys;
}

} // namespace tandri
