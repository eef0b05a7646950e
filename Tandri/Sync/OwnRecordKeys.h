#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/StableKeyBook.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"
#include "Tandri/Sync/SyncRun.h"
#include "Tandri/Sync/SyncRunStart.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// Under which record key each shared occurrence is written this run, and
// what the own zone was found to hold.
struct OwnRecordKeys {
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
    // The store's objects, handed out to read.
    using StoredMirrors = std::vector<std::shared_ptr<const EventMirror>>;
    using StoredShadows = std::vector<std::shared_ptr<const LocalEventShadow>>;
    using KeySet = std::unordered_set<std::string>;

    bool noUploadedShadows = false;
    // The whole own zone, read this run; absent when not read.
    std::optional<Mirrors> fetchedOwnMirrors;
    // Stored live own mirrors outside every sharing window, and their keys.
    StoredMirrors hardDeleteMirrors;
    KeySet hardDeleteKeys;
    // The stored lists less the hard deletes' rows; absent while none is set
    // aside, as they are then the stored lists themselves, read through
    // workingMirrorsOf/workingShadowsOf.
    std::optional<StoredMirrors> workingMirrors;
    std::optional<StoredShadows> workingShadows;
    // What chose and named the batch of events stableKeys were made for: the
    // read's events (by address), the selection, the windows and the zone.
    struct StableKeysBatch {
        const CalendarSourceEvents* events = nullptr;
        std::size_t eventCount = 0;
        std::set<std::string> selectedCalendarIDs;
        std::vector<platform::DateInterval> windows;
        std::string timeZoneIdentifier;

        bool operator==(const StableKeysBatch&) const = default;
    };

    OccurrenceKeyMap rescheduledKeys;
    // Shared with the service's book, which keeps them for the next run.
    std::shared_ptr<const OccurrenceKeyMap> stableKeys = std::make_shared<const OccurrenceKeyMap>();
    // Absent when stableKeys were not made from a read.
    std::optional<StableKeysBatch> stableKeysBatch;
    // What the answer of stableKeys changed against the book's answer before.
    StableKeyChanges stableKeyChanges;
    // Shared with the service's book, which keeps them for the next run.
    std::shared_ptr<const KeySet> uploadedShadowIDs = std::make_shared<const KeySet>();
    // Those of uploadedShadowIDs no live uploaded shadow holds.
    std::shared_ptr<const KeySet> uploadedTombstoneIDs = std::make_shared<const KeySet>();
    std::set<std::string> knownCalendarIDs;
    // The fetched own mirrors, else what the stable-key look-up found.
    std::optional<Mirrors> knownOwnCloudMirrors;
    OccurrenceKeyMap mirrorKeyMap;
    KeySet heldKeys;
    KeySet adoptedNames;

    // The hard deletes the cloud never received. Only these may go from the
    // store before a cloud write: an uploaded one stays until the cloud deleted
    // it, or the partner would keep an event no window holds.
    StoredMirrors neverUploadedHardDeletes() const;
    const StoredMirrors& workingMirrorsOf(const SyncRunStart& start) const {
        return workingMirrors ? *workingMirrors : *start.storedOwnMirrors;
    }
    const StoredShadows& workingShadowsOf(const SyncRunStart& start) const {
        return workingShadows ? *workingShadows : *start.storedShadows;
    }
    // The stable keys when they were made for exactly this batch, else null:
    // the selection is read again after every call to the cloud.
    const OccurrenceKeyMap* stableKeysFor(const StableKeysBatch& batch) const;
};

// Reads the own zone when the device needs it (a Mac always, a phone until its
// first upload) or looks its events up by stable key, lets moved occurrences
// inherit their keys, and settles every event's record key. A failed look-up
// only costs the adoption its cloud list; a cancelled one ends the run.
OwnRecordKeys resolveOwnRecordKeys(SyncRun& run, const SyncRunStart& start);

} // namespace tandri
