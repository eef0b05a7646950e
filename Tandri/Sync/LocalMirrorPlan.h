#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CurrentKeyBook.h"
#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Calendar/KeptVanishedRows.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventVisibility.h"
#include "Tandri/Sync/OwnRecordKeys.h"
#include "Tandri/Sync/SyncRun.h"
#include "Tandri/Sync/SyncRunStart.h"

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// The own mirrors and shadows one run derives from the calendars, and which
// of them the cloud still lacks.
struct LocalMirrorPlan {
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;

    // The new mirrors, then the deleted copies in ascending key order: one
    // list, so that nothing copies the new ones to store or upload them.
    Mirrors mirrorsToUpsert;
    std::size_t newMirrorCount = 0;
    // The new shadows, then the tombstones, as the store and the upload take them.
    Shadows plannedShadows;
    std::size_t newShadowCount = 0;
    // The new mirrors' keys and the held keys: what still exists. Shared
    // with the book that keeps them for the next run.
    std::shared_ptr<const std::unordered_set<std::string>> currentKeys;
    Mirrors uploadCandidates;
    // Accepted invitations this run cancelled, saved locally, not yet uploaded.
    std::vector<std::shared_ptr<EventInvitation>> cancelledInvitations;

    std::span<const std::shared_ptr<EventMirror>> newMirrors() const {
        return std::span(mirrorsToUpsert).first(newMirrorCount);
    }
    std::span<const std::shared_ptr<LocalEventShadow>> newShadows() const {
        return std::span(plannedShadows).first(newShadowCount);
    }
    std::span<const std::shared_ptr<LocalEventShadow>> shadowTombstones() const {
        return std::span(plannedShadows).subspan(newShadowCount);
    }
};

// What the planning reads of the settings, taken once.
struct LocalMirrorSettings {
    std::set<std::string> selectedCalendarIDs;
    std::string currentMemberID;
    EventVisibility defaultVisibility = EventVisibility::fullDetails;
};

// Everything of the plan but the invitations; compared with the state before
// the run, since nothing is written yet. Only calendars the read saw in full,
// inside the interval it covered, lose events: a calendar gone or out of
// reach is no deletion of its events. With what the last run kept, the
// occurrences that did not change get the objects made for them then, and
// the keys whose stored rows were not written since the stored objects they met.
struct KeptPlanning {
    KeptOccurrenceMirrors& occurrences;
    // Begun against the stored state the run read.
    KeptUploadMatches& uploadMatches;
    CurrentKeyBook& currentKeys;
    // Begun against the stored state the run read.
    KeptVanishedRows& vanishedRows;
};
LocalMirrorPlan planLocalMirrors(const EventMirrorService& mirrorService, const LocalMirrorSettings& settings,
                                 const SyncRunStart& start, const OwnRecordKeys& keys,
                                 platform::Date runStart, const platform::Calendar& calendar,
                                 const std::optional<KeptPlanning>& kept = std::nullopt);

// Plans, logs the candidates, stores the mirrors and shadows (an uploaded
// shadow keeps what it uploaded), then cancels the accepted invitations whose
// calendar event this device saw and is gone now. The stored shadows and own
// mirrors of the start and the keys' working lists, read by nothing after the
// planning, are emptied: while the run held them, every save compared them.
// The cloud service, when there is one, keeps the planned objects for the next run.
LocalMirrorPlan storeLocalMirrors(SyncRun& run, SyncRunStart& start, OwnRecordKeys& keys);

} // namespace tandri
