/*
 * Decides whether a sync may use the cloud and which mirrors it sends there. Both forms of the
 * candidate selection apply the same tests: a deleted mirror goes up, and a live one goes up when
 * it differs from its stored row or when its planned shadow differs from the uploaded one. The
 * second form reads its matches from a KeptUploadMatches and writes decisions back into it, which
 * is the only state changed here. Separate steps then drop mirrors the cloud already holds and
 * merge two lists by key.
 */
#include "Tandri/Calendar/MirrorUploadPlanning.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>

namespace tandri {
namespace {

bool isBlank(const std::string& text) {
    return platform::text::trimmed(text).empty();
}

StoredMirrorsByKey byMirrorKey(const std::vector<std::shared_ptr<const EventMirror>>& mirrors) {
    StoredMirrorsByKey map;
    map.reserve(mirrors.size());
    for (const auto& mirror : mirrors)
        map.emplace(mirror->mirrorKey, mirror.get());
    return map;
}

// Whether what was uploaded of a mirror the store holds as planned differs from the plan.
bool uploadStateDiffers(const EventMirror& stored, const LocalEventShadow* planned,
                        const LocalEventShadow* uploaded) {
    // Without a record name, both shadows and an upload time, nothing shows that the mirror ever
    // reached the cloud, so it counts as different.
    if (!stored.cloudKitRecordName || !planned || !uploaded || !uploaded->lastUploadedAt)
        return true;
    return planned->fingerprint != uploaded->fingerprint ||
           planned->cloudKitRecordName != uploaded->cloudKitRecordName ||
           planned->isTombstone != uploaded->isTombstone;
}

// Of planned shadows or of stored ones, handed out to read.
template <class Shadow> StoredShadowsByID byID(const std::vector<std::shared_ptr<Shadow>>& shadows) {
    StoredShadowsByID map;
    map.reserve(shadows.size());
    for (const auto& shadow : shadows)
        map.emplace(shadow->id, shadow.get());
    return map;
}

} // namespace

// The sharing switch overrides the rest, even a forced sync. After that a single sign of sharing
// is enough. Blank ids are no sign: participants {""} do not qualify, {"", "abc"} do.
bool isCloudSyncEligible(bool iCloudSharingEnabled, bool hasStartedPairing,
                         const std::optional<std::string>& partnerShareOwnerID,
                         const std::vector<std::string>& outgoingShareParticipantIDs,
                         bool hasPendingShareAccessRequest, bool forceCloudSync) {
    if (!iCloudSharingEnabled)
        return false;
    if (hasStartedPairing || hasPendingShareAccessRequest || forceCloudSync)
        return true;
    if (partnerShareOwnerID && !isBlank(*partnerShareOwnerID))
        return true;
    return std::any_of(outgoingShareParticipantIDs.begin(), outgoingShareParticipantIDs.end(),
                       [](const std::string& id) { return !isBlank(id); });
}

bool hasNoUploadedShadows(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows) {
    return std::none_of(shadows.begin(), shadows.end(),
                        [](const auto& shadow) { return shadow->lastUploadedAt.has_value(); });
}

bool cloudMirrorsHaveStableKeys(
    bool isMac, const std::optional<std::vector<std::shared_ptr<EventMirror>>>& cloudOwnMirrors) {
    if (!isMac)
        return true;
    // A list that was not fetched proves nothing and fails, while a fetched but empty list passes
    // below.
    if (!cloudOwnMirrors)
        return false;
    return std::all_of(cloudOwnMirrors->begin(), cloudOwnMirrors->end(),
                       [](const auto& mirror) { return mirror->deletedAt || mirror->stableKey; });
}

std::vector<std::shared_ptr<EventMirror>>
selectMirrorUploadCandidates(const std::vector<std::shared_ptr<EventMirror>>& candidates,
                             const std::vector<std::shared_ptr<LocalEventShadow>>& plannedShadows,
                             const std::vector<std::shared_ptr<const LocalEventShadow>>& storedShadows,
                             const std::vector<std::shared_ptr<const EventMirror>>& storedMirrors) {
    // The maps are built once, so each candidate costs a few look-ups instead of a scan of every
    // list.
    const StoredShadowsByID plannedByID = byID(plannedShadows);
    const StoredShadowsByID storedByID = byID(storedShadows);
    const StoredMirrorsByKey storedByKey = byMirrorKey(storedMirrors);
    std::vector<std::shared_ptr<EventMirror>> uploads;
    for (const auto& candidate : candidates)
        if (mirrorNeedsUpload(*candidate, storedByKey, plannedByID, storedByID))
            uploads.push_back(candidate);
    return uploads;
}

std::vector<std::shared_ptr<EventMirror>>
selectMirrorUploadCandidates(const std::vector<std::shared_ptr<EventMirror>>& candidates,
                             const std::vector<std::shared_ptr<LocalEventShadow>>& plannedShadows,
                             const std::vector<std::shared_ptr<const LocalEventShadow>>& storedShadows,
                             const std::vector<std::shared_ptr<const EventMirror>>& storedMirrors,
                             KeptUploadMatches& kept) {
    const KeptUploadMatches::Found& found =
        kept.matches(candidates, plannedShadows, storedMirrors, storedShadows);
    StoredShadowsByID plannedByID;
    // When paired, each place already carries its planned shadow, so the map would go unread.
    if (!found.paired)
        plannedByID = byID(plannedShadows);
    std::vector<std::shared_ptr<EventMirror>> uploads;
    std::size_t live = 0;
    auto deleted = found.deleted.begin();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        // Deleted candidates have no place of their own, so live counts only the others. With
        // three candidates and deleted {1}, candidate 1 is uploaded at once and candidates 0 and 2
        // take places 0 and 1. The single pass relies on the deleted positions being in ascending
        // order.
        if (deleted != found.deleted.end() && *deleted == i) {
            ++deleted;
            uploads.push_back(candidate);
            continue;
        }
        // Held by reference, so that a decision written below stays with the place.
        KeptUploadMatches::Place& place = kept.place(live++);
        const KeptUploadMatches::Match& match = *place.match;
        if (found.paired) {
            // A decision already present is used as it stands, without comparing any field again.
            if (!place.needsUpload) {
                // The store's check of the mirror compares the same two.
                if (!place.mirrorChangesStore)
                    place.mirrorChangesStore = mirrorChangesStore(*candidate, match.storedMirror);
                place.needsUpload = *place.mirrorChangesStore ||
                                    uploadStateDiffers(*match.storedMirror, place.shadow, match.storedShadow);
            }
            if (*place.needsUpload)
                uploads.push_back(candidate);
        } else {
            // Here the planned shadow comes by key and not by position, and the decision is made
            // afresh without being written to the place.
            const LocalEventShadow* planned = nullptr;
            if (const auto at = plannedByID.find(candidate->mirrorKey); at != plannedByID.end())
                planned = at->second;
            if (mirrorNeedsUpload(*candidate, match.storedMirror, planned, match.storedShadow))
                uploads.push_back(candidate);
        }
    }
    return uploads;
}

namespace {

// The map's values must be pointers, so that null can stand for a key that is absent.
template <class Map> auto foundOrNull(const Map& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

} // namespace

bool mirrorNeedsUpload(const EventMirror& mirror, const StoredMirrorsByKey& storedMirrorsByKey,
                       const StoredShadowsByID& plannedShadowsByID,
                       const StoredShadowsByID& storedShadowsByID) {
    // A deletion goes up whatever is stored, so it is answered before the three look-ups.
    if (mirror.deletedAt)
        return true;
    // A shadow carries the key of the mirror made for the same occurrence.
    return mirrorNeedsUpload(mirror, foundOrNull(storedMirrorsByKey, mirror.mirrorKey),
                             foundOrNull(plannedShadowsByID, mirror.mirrorKey),
                             foundOrNull(storedShadowsByID, mirror.mirrorKey));
}

bool mirrorNeedsUpload(const EventMirror& mirror, const EventMirror* stored, const LocalEventShadow* planned,
                       const LocalEventShadow* uploaded) {
    // The order matters: mirrorChangesStore answers true when stored is null, so the dereference
    // after it is reached only with a stored mirror.
    return mirror.deletedAt || mirrorChangesStore(mirror, stored) ||
           uploadStateDiffers(*stored, planned, uploaded);
}

bool mirrorChangesStore(const EventMirror& mirror, const EventMirror* stored) {
    return !stored || !mirrorMatchesStoredMirror(mirror, *stored);
}

// A field added to EventMirror that should cause an upload must be compared here too, or a change
// in it alone goes unnoticed. Since deletedAt is compared, a live mirror never matches a stored
// deleted one.
bool mirrorMatchesStoredMirror(const EventMirror& a, const EventMirror& b) {
    return a.ownerMemberID == b.ownerMemberID && a.mirrorKey == b.mirrorKey &&
           a.sourceCalendarID == b.sourceCalendarID && a.sourceCalendarTitle == b.sourceCalendarTitle &&
           a.occurrenceStartDate == b.occurrenceStartDate && a.startDate == b.startDate &&
           a.endDate == b.endDate && a.isAllDay == b.isAllDay &&
           a.timeZoneIdentifier == b.timeZoneIdentifier && a.title == b.title && a.location == b.location &&
           a.notes == b.notes && a.urlString == b.urlString && a.calendarColorHex == b.calendarColorHex &&
           a.visibilityRawValue == b.visibilityRawValue && a.deletedAt == b.deletedAt &&
           a.cloudKitRecordName == b.cloudKitRecordName && a.stableKey == b.stableKey;
}

std::vector<std::shared_ptr<EventMirror>>
filterMirrorsDifferingFromCloud(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                                const std::optional<MirrorsByKey>& cloudMirrorsByKey,
                                const std::unordered_set<std::string>& excludedKeys) {
    // With no cloud copies to compare, even the excluded keys are left in.
    if (!cloudMirrorsByKey)
        return mirrors;
    std::vector<std::shared_ptr<EventMirror>> kept;
    for (const auto& mirror : mirrors) {
        const auto found = cloudMirrorsByKey->find(mirror->mirrorKey);
        const EventMirror* cloud = found == cloudMirrorsByKey->end() ? nullptr : found->second.get();
        // A deleted mirror is dropped only if the cloud copy is deleted too, whatever their other
        // fields say; a missing or live cloud copy keeps it. A live mirror is kept when the cloud
        // copy is missing or differs, unless its key is excluded. Exclusion never holds back a
        // deletion.
        const bool keep = mirror->deletedAt ? !cloud || !cloud->deletedAt
                                            : !(cloud && mirrorMatchesCloudMirror(*mirror, *cloud)) &&
                                                  !excludedKeys.contains(mirror->mirrorKey);
        if (keep)
            kept.push_back(mirror);
    }
    return kept;
}

// Two copies deleted at different times still match, but a live one and a deleted one do not. So a
// live mirror whose cloud copy is deleted passes the filter above and can replace it, unless its
// key is excluded.
bool mirrorMatchesCloudMirror(const EventMirror& local, const EventMirror& cloud) {
    return local.mirrorKey == cloud.mirrorKey && local.sourceCalendarTitle == cloud.sourceCalendarTitle &&
           local.occurrenceStartDate == cloud.occurrenceStartDate && local.startDate == cloud.startDate &&
           local.endDate == cloud.endDate && local.isAllDay == cloud.isAllDay &&
           local.timeZoneIdentifier == cloud.timeZoneIdentifier && local.title == cloud.title &&
           local.location == cloud.location && local.notes == cloud.notes &&
           local.urlString == cloud.urlString && local.calendarColorHex == cloud.calendarColorHex &&
           local.visibilityRawValue == cloud.visibilityRawValue && local.stableKey == cloud.stableKey &&
           local.deletedAt.has_value() == cloud.deletedAt.has_value();
}

// Only keys of the first list are checked, so repeats within either list stay: keys {A} and {A, B,
// B} give A, B, B. The merged list shares its mirrors with the lists given, so a change to one
// shows in both.
std::vector<std::shared_ptr<EventMirror>>
mergeMirrorsByKey(const std::vector<std::shared_ptr<EventMirror>>& first,
                  const std::vector<std::shared_ptr<EventMirror>>& second) {
    std::unordered_set<std::string> firstKeys;
    for (const auto& mirror : first)
        firstKeys.insert(mirror->mirrorKey);
    std::vector<std::shared_ptr<EventMirror>> merged = first;
    for (const auto& mirror : second)
        if (!firstKeys.contains(mirror->mirrorKey))
            merged.push_back(mirror);
    return merged;
}

} // namespace tandri
