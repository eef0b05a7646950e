#pragma once

#include "Tandri/Calendar/KeptUploadMatches.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What a sync sends to the user's own zone: whether it may use the cloud, and
// which of the mirrors it built differ from what was stored, uploaded, or is in
// the cloud already. Pure: the sync reads everything first and passes it in.
// Every look-up map keeps the first element of a key.
namespace tandri {

using MirrorsByKey = std::unordered_map<std::string, std::shared_ptr<EventMirror>>;

bool isCloudSyncEligible(bool iCloudSharingEnabled, bool hasStartedPairing,
                         const std::optional<std::string>& partnerShareOwnerID,
                         const std::vector<std::string>& outgoingShareParticipantIDs,
                         bool hasPendingShareAccessRequest, bool forceCloudSync);
// No shadow was ever uploaded (true for none at all).
bool hasNoUploadedShadows(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows);
// Whether the cloud's own mirrors can be matched by stable key: always off a Mac;
// on a Mac only when they were fetched and every live one has a stable key.
bool cloudMirrorsHaveStableKeys(
    bool isMac, const std::optional<std::vector<std::shared_ptr<EventMirror>>>& cloudOwnMirrors);

// The candidates that differ from what this device stored and uploaded, in order.
std::vector<std::shared_ptr<EventMirror>>
selectMirrorUploadCandidates(const std::vector<std::shared_ptr<EventMirror>>& candidates,
                             const std::vector<std::shared_ptr<LocalEventShadow>>& plannedShadows,
                             const std::vector<std::shared_ptr<const LocalEventShadow>>& storedShadows,
                             const std::vector<std::shared_ptr<const EventMirror>>& storedMirrors);
// The same, with the stored mirror and shadow of each key taken from what
// was kept where their rows were not written since; the planned shadows are
// looked up by position when they pair up with the live candidates one to
// one, and then a key's decision is kept with its match.
std::vector<std::shared_ptr<EventMirror>>
selectMirrorUploadCandidates(const std::vector<std::shared_ptr<EventMirror>>& candidates,
                             const std::vector<std::shared_ptr<LocalEventShadow>>& plannedShadows,
                             const std::vector<std::shared_ptr<const LocalEventShadow>>& storedShadows,
                             const std::vector<std::shared_ptr<const EventMirror>>& storedMirrors,
                             KeptUploadMatches& kept);
// Views into the keys of the mirrors and shadows looked up, which must outlive the maps.
using StoredMirrorsByKey = std::unordered_map<std::string_view, const EventMirror*>;
using StoredShadowsByID = std::unordered_map<std::string_view, const LocalEventShadow*>;
bool mirrorNeedsUpload(const EventMirror& mirror, const StoredMirrorsByKey& storedMirrorsByKey,
                       const StoredShadowsByID& plannedShadowsByID,
                       const StoredShadowsByID& storedShadowsByID);
// The same with the first stored mirror of its key, the first planned and
// the first stored shadow of that id found (null for none).
bool mirrorNeedsUpload(const EventMirror& mirror, const EventMirror* stored, const LocalEventShadow* planned,
                       const LocalEventShadow* uploaded);
// Whether an upsert of the mirror onto the first stored mirror of its key (null for none) writes anything.
bool mirrorChangesStore(const EventMirror& mirror, const EventMirror* stored);
// Every field but the id, dates to the exact instant.
bool mirrorMatchesStoredMirror(const EventMirror& first, const EventMirror& second);

// Drops the mirrors whose cloud copy already says the same, and live mirrors of
// excluded keys (names adopted from the cloud in this run). Without a cloud map
// the list stays as it is.
std::vector<std::shared_ptr<EventMirror>>
filterMirrorsDifferingFromCloud(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                                const std::optional<MirrorsByKey>& cloudMirrorsByKey,
                                const std::unordered_set<std::string>& excludedKeys);
// What the partner sees: leaves out id, owner, calendar id, record name and the
// deletion time itself.
bool mirrorMatchesCloudMirror(const EventMirror& local, const EventMirror& cloud);

// The first list, then the mirrors of the second whose key the first lacks.
std::vector<std::shared_ptr<EventMirror>>
mergeMirrorsByKey(const std::vector<std::shared_ptr<EventMirror>>& first,
                  const std::vector<std::shared_ptr<EventMirror>>& second);

} // namespace tandri
