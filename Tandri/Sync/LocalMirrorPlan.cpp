/*
 * Turns the calendar events a run read into mirrors and shadows, chooses the mirrors to upload and
 * writes the rows that change the local store. The planning writes nothing to the store: it makes
 * rows from the events, drops those under held keys, and compares the current keys with the stored
 * lists to find tombstones and deleted copies. The storing step opens what the cloud service kept,
 * runs the planning, and narrows its result against the stored lists before it empties those lists
 * and upserts. Cancelling invitations comes last, with a fetch and a save of its own.
 */
#include "Tandri/Sync/LocalMirrorPlan.h"

#include "Tandri/Calendar/MirrorUploadPlanning.h"
#include "Tandri/Model/InvitationAndRequestReconciliation.h"
#include "Tandri/Sync/SyncLocalStore.h"
#include "Tandri/Sync/SyncLogger.h"

#include <map>

namespace tandri {

namespace {

using Mirrors = LocalMirrorPlan::Mirrors;
using Shadows = LocalMirrorPlan::Shadows;

// Takes the list by value, so a caller can move it in and get the same storage back, still in
// order. Items are dereferenced and must not be null. With keys a, b, c and held {b}, the result
// is a, c.
template <class T, class Key>
std::vector<T> withoutHeld(std::vector<T> items, const Key& keyOf,
                           const std::unordered_set<std::string>& held) {
    if (held.empty())
        return items;
    std::erase_if(items, [&](const T& item) { return held.contains(keyOf(*item)); });
    return items;
}

// One copy per key, ascending; a vanished-event copy wins over a tombstone's.
Mirrors deletedCopies(const Mirrors& forTombstones, const Mirrors& forVanishedEvents) {
    std::map<std::string, std::shared_ptr<EventMirror>> byKey;
    for (const auto& mirror : forTombstones)
        byKey[mirror->mirrorKey] = mirror;
    // Runs second so that its assignment replaces the tombstone's copy. If the tombstones give k2
    // and k1 and the vanished events another k2, the result is k1, then the vanished event's k2.
    for (const auto& mirror : forVanishedEvents)
        byKey[mirror->mirrorKey] = mirror;
    Mirrors copies;
    for (auto& [key, mirror] : byKey)
        copies.push_back(mirror);
    return copies;
}

// Hands the invitations, the IDs seen with a local event so far, and whether calendar access is
// full to the model's rule, which asks back per invitation whether its event is still there.
std::vector<std::shared_ptr<EventInvitation>> cancelInvitationsWithDeletedEvents(SyncRun& run) {
    const auto invitations = run.context.fetch(platform::persistence::FetchDescriptor<EventInvitation>());
    const CalendarAccessService& calendarAccess = run.services.calendarAccess;
    auto cancellation = cancelAcceptedInvitationsWithDeletedLocalEvents(
        invitations, run.settings.invitationIDsWithLocalEventSeen().get(),
        hasFullAccess(calendarAccess.authorizationState()), run.runStart(),
        [&](const EventInvitation& invitation) { return calendarAccess.hasLocalEvent(invitation); });
    // Stored even when nothing was cancelled, since a later run passes this set in again.
    run.settings.setInvitationIDsWithLocalEventSeen(std::move(cancellation.seenInvitationIDs));
    if (!cancellation.cancelled.empty())
        run.context.save();
    // A member of a local is not moved by a plain return, so the move is spelled out to spare a
    // copy.
    return std::move(cancellation.cancelled);
}

// The context keeps the lists, so letting go of them frees nothing.
void releaseStoredObjects(SyncRunStart& start, OwnRecordKeys& keys) {
    // Replaced by empty lists, not null, because the stored lists are dereferenced without a
    // check. With the working lists reset too, workingMirrorsOf and workingShadowsOf then yield
    // these empty lists.
    start.storedShadows = std::make_shared<const SyncLocalStore::StoredShadows>();
    start.storedOwnMirrors = std::make_shared<const SyncLocalStore::StoredMirrors>();
    keys.workingShadows.reset();
    keys.workingMirrors.reset();
}

} // namespace

LocalMirrorPlan planLocalMirrors(const EventMirrorService& mirrorService, const LocalMirrorSettings& settings,
                                 const SyncRunStart& start, const OwnRecordKeys& keys,
                                 platform::Date runStart, const platform::Calendar& calendar,
                                 const std::optional<KeptPlanning>& keptPlanning) {
    const auto& events = start.localEvents.events;
    const auto& selected = settings.selectedCalendarIDs;
    LocalMirrorPlan plan;
    KeptOccurrenceMirrors* kept = keptPlanning ? &keptPlanning->occurrences : nullptr;
    // Opened before makeMirrors and makeShadows, which are both handed the kept occurrences.
    if (kept)
        kept->beginRun(events);
    // Null when the selection, the windows or the time zone differ from those the keys were made
    // for. If the selection went from {A} to {A, B} during a cloud call, the mirrors are made with
    // the calendar instead.
    const OccurrenceKeyMap* stableKeys = keys.stableKeysFor(
        {&events, events.size(), selected, start.sharingWindows, calendar.timeZone().identifier()});
    Mirrors newMirrors = withoutHeld(
        stableKeys ? mirrorService.makeMirrors(events, selected, settings.currentMemberID,
                                               settings.defaultVisibility, start.sharingWindows,
                                               keys.mirrorKeyMap, *stableKeys, kept, &keys.stableKeyChanges)
                   : mirrorService.makeMirrors(events, selected, settings.currentMemberID,
                                               settings.defaultVisibility, start.sharingWindows,
                                               keys.mirrorKeyMap, calendar, kept),
        [](const EventMirror& mirror) { return mirror.mirrorKey; }, keys.heldKeys);
    // Filtered by the same held keys as the mirrors, so a held occurrence gets neither a new
    // mirror nor a new shadow.
    Shadows newShadows = withoutHeld(
        mirrorService.makeShadows(events, selected, std::nullopt, start.sharingWindows, keys.mirrorKeyMap,
                                  kept),
        [](const LocalEventShadow& shadow) { return shadow.id; }, keys.heldKeys);
    // Held keys go in although their rows were dropped above; otherwise the stored rows under them
    // would look like those of vanished events. The set is shared, so it outlives the temporary
    // book used without kept planning.
    plan.currentKeys = keptPlanning ? keptPlanning->currentKeys.keys(newMirrors, keys.heldKeys)
                                    : CurrentKeyBook().keys(newMirrors, keys.heldKeys);

    const std::set<std::string> readInFull = start.localEvents.calendarIDsReadInFull();
    const platform::DateInterval& readInterval = start.localEvents.readInterval;
    // What the last run found vanished, tested again where rows or keys changed since.
    using KeptShadows = EventMirrorService::KeptRows<LocalEventShadow>;
    using KeptMirrors = EventMirrorService::KeptRows<EventMirror>;
    // Declared outside the block so that it outlives the kept rows built from it, which are used
    // by the calls further down.
    KeptVanishedRows::Changes changes;
    std::optional<KeptShadows> keptShadows;
    std::optional<KeptMirrors> keptMirrors;
    if (keptPlanning) {
        KeptVanishedRows& vanished = keptPlanning->vanishedRows;
        changes = vanished.changesSince(keptPlanning->currentKeys, {readInFull});
        keptShadows.emplace(KeptShadows{vanished.shadows, changes.shadowKeys});
        keptMirrors.emplace(KeptMirrors{vanished.mirrors, changes.mirrorKeys});
    }
    const Shadows tombstones = mirrorService.makeShadowTombstones(
        *plan.currentKeys, keys.workingShadowsOf(start), readInFull, readInterval, keptShadows);
    // The vanished-event test files the mirrors by key for the tombstones' look-ups.
    const Mirrors forVanishedEvents = mirrorService.deletedMirrorsForVanishedEvents(
        *plan.currentKeys, keys.workingMirrorsOf(start), readInFull, readInterval, runStart, keptMirrors);
    const Mirrors copies = deletedCopies(
        mirrorService.deletedMirrorsForTombstones(tombstones, keys.workingMirrorsOf(start), runStart,
                                                  keptMirrors ? &keptMirrors->selection : nullptr),
        forVanishedEvents);
    // Counted before the list is moved and the copies are appended, as newMirrors() cuts the list
    // here. With 3 new mirrors and 2 copies the list holds 5 and newMirrors() gives the first 3.
    plan.newMirrorCount = newMirrors.size();
    plan.mirrorsToUpsert = std::move(newMirrors);
    plan.mirrorsToUpsert.insert(plan.mirrorsToUpsert.end(), copies.begin(), copies.end());
    // Needs newShadows intact, so it must stay ahead of the move below. The tombstones are not
    // passed; deletions reach the selection as the deleted copies in mirrorsToUpsert.
    plan.uploadCandidates =
        keptPlanning && keptPlanning->uploadMatches.isKeeping()
            ? selectMirrorUploadCandidates(plan.mirrorsToUpsert, newShadows, *start.storedShadows,
                                           *start.storedOwnMirrors, keptPlanning->uploadMatches)
            : selectMirrorUploadCandidates(plan.mirrorsToUpsert, newShadows, *start.storedShadows,
                                           *start.storedOwnMirrors);
    // The border between newShadows() and shadowTombstones(): with 4 new shadows and 1 tombstone
    // it is 4, and the tombstones start at index 4.
    plan.newShadowCount = newShadows.size();
    plan.plannedShadows = std::move(newShadows);
    plan.plannedShadows.insert(plan.plannedShadows.end(), tombstones.begin(), tombstones.end());
    return plan;
}

LocalMirrorPlan storeLocalMirrors(SyncRun& run, SyncRunStart& start, OwnRecordKeys& keys) {
    const SettingsStore& settings = run.settings;
    std::optional<KeptPlanning> kept;
    // Without a cloud service kept stays empty, and the planning and both store comparisons work
    // from the whole lists.
    if (auto* cloud = run.services.cloudKit.get()) {
        kept.emplace(cloud->keptOccurrenceMirrors(), cloud->keptUploadMatches(), cloud->currentKeyBook(),
                     cloud->keptVanishedRows());
        kept->vanishedRows.beginRun(run.context);
        // The owner the stored list was read for, which the settings may no longer name.
        const auto& stored = *start.storedOwnMirrors;
        // The first row speaks for the whole list; an empty list gives an empty owner.
        kept->uploadMatches.beginRun(run.context,
                                     stored.empty() ? std::string() : stored.front()->ownerMemberID);
    }
    LocalMirrorPlan plan =
        planLocalMirrors(run.services.eventMirrorService,
                         {settings.selectedCalendarIDs().get(), settings.currentMemberID().get(),
                          settings.defaultVisibility().get()},
                         start, keys, run.runStart(), run.services.device.calendar, kept);
    logSyncMessage(
        "foregroundSync mirror upload candidates total=" + std::to_string(plan.mirrorsToUpsert.size()) +
        " changed=" + std::to_string(plan.uploadCandidates.size()) +
        " hardDeletes=" + std::to_string(keys.hardDeleteMirrors.size()));

    // The selection's kept matches take the store's checks too.
    const Mirrors changing =
        kept ? SyncLocalStore::mirrorsChangingStore(plan.mirrorsToUpsert, *start.storedOwnMirrors,
                                                    kept->uploadMatches)
             : SyncLocalStore::mirrorsChangingStore(plan.mirrorsToUpsert, *start.storedOwnMirrors);
    const Shadows& shadows = plan.plannedShadows;
    constexpr auto keepUntilUploaded = SyncLocalStore::UploadedShadows::keepUntilUploaded;
    const Shadows changingShadows =
        kept ? SyncLocalStore::shadowsChangingStore(shadows, *start.storedShadows, kept->uploadMatches)
             : SyncLocalStore::shadowsChangingStore(shadows, *start.storedShadows, keepUntilUploaded);
    // Both comparisons above read the stored lists, so the release has to follow them. It comes
    // before the upserts so that their saves no longer find the lists held.
    releaseStoredObjects(start, keys);
    SyncLocalStore::upsertMirrors(changing, run.context);
    SyncLocalStore::upsertShadows(changingShadows, run.context, keepUntilUploaded);
    // Reached only when both upserts returned; if one throws, neither kept set is ended for this
    // run.
    if (kept) {
        kept->occurrences.endRun();
        kept->uploadMatches.endRun(run.context);
    }
    // Counts the planned rows, including those left out of the upserts because the store already
    // matched them.
    run.mark("localMirrorsUpserted mirrors=" + std::to_string(plan.mirrorsToUpsert.size()) +
             " shadows=" + std::to_string(shadows.size()));

    plan.cancelledInvitations = cancelInvitationsWithDeletedEvents(run);
    return plan;
}

} // namespace tandri
