#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/KeptOccurrenceMirrors.h"
#include "Tandri/Calendar/KeptRowSelection.h"
#include "Tandri/Calendar/StableKeyBook.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/EventVisibility.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tandri {

// The four texts of an event that visibility governs.
struct SharedContent {
    std::string title;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> urlString;

    bool operator==(const SharedContent&) const = default;
};

// A mirror with what it takes from the occurrence as read: its calendar, its
// times, the all-day flag and the zone; the caller fills in keys and content.
EventMirror mirrorOfOccurrence(const CalendarSourceEvent& event);

// Turns the user's calendar occurrences into mirrors and shadows, and what
// vanished into tombstones and deleted mirrors. Pure: it reads no store, and every
// result is new and unsaved except liveMirrorsOutsideWindows, which returns the
// stored objects. An event's key is the key map's entry for its occurrence key,
// else the occurrence key. Sharing windows are half-open and absent means no date
// test; the read interval is closed. The date tested is the occurrence start.
// Given what the last run kept, makeMirrors and makeShadows hand an occurrence
// the object kept for it when that holds all a new one would, and keep what
// they build; the caller begins and ends the run there.
class EventMirrorService {
public:
    using Windows = std::vector<platform::DateInterval>;
    using Mirrors = std::vector<std::shared_ptr<EventMirror>>;
    using Shadows = std::vector<std::shared_ptr<LocalEventShadow>>;
    // The store's objects, handed out to read.
    using StoredMirrors = std::vector<std::shared_ptr<const EventMirror>>;
    using StoredShadows = std::vector<std::shared_ptr<const LocalEventShadow>>;

    // Of the selected calendars and inside the windows.
    CalendarSourceEvents eligibleSourceEvents(const CalendarSourceEvents& events,
                                              const std::set<std::string>& selectedCalendarIDs,
                                              const std::optional<Windows>& windows) const;
    // The same events without copying them when, as usual, every one is
    // eligible: then the batch itself, else the eligible ones put into copy.
    const CalendarSourceEvents& eligibleSourceEvents(const CalendarSourceEvents& events,
                                                     const std::set<std::string>& selectedCalendarIDs,
                                                     const std::optional<Windows>& windows,
                                                     CalendarSourceEvents& copy) const;
    SharedContent sharedContent(const CalendarSourceEvent& event, EventVisibility visibility) const;
    // None for hidden. Stable keys come from the eligible events as one batch in
    // the given calendar (the user's current one).
    Mirrors makeMirrors(const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
                        const std::string& ownerMemberID, EventVisibility visibility,
                        const std::optional<Windows>& windows, const OccurrenceKeyMap& keyMap,
                        const platform::Calendar& calendar, KeptOccurrenceMirrors* kept = nullptr) const;
    // The same with the eligible batch's stable keys already made, as
    // EventMirrorKeyPolicy::stableKeys gives them for that batch, and what
    // their answer changed, when told, so that a kept mirror's stable key is
    // looked up only where it may differ.
    Mirrors makeMirrors(const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
                        const std::string& ownerMemberID, EventVisibility visibility,
                        const std::optional<Windows>& windows, const OccurrenceKeyMap& keyMap,
                        const OccurrenceKeyMap& eligibleStableKeys, KeptOccurrenceMirrors* kept = nullptr,
                        const StableKeyChanges* stableKeyChanges = nullptr) const;
    // Visibility plays no part: a hidden user still gets shadows.
    Shadows makeShadows(const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
                        const std::optional<platform::Date>& lastUploadedAt,
                        const std::optional<Windows>& windows, const OccurrenceKeyMap& keyMap,
                        KeptOccurrenceMirrors* kept = nullptr) const;
    // What the last run picked of a stored list, and the keys whose rows may
    // be picked otherwise now (none: every row is tested), for the same
    // other inputs as then.
    template <class T> struct KeptRows {
        KeptRowSelection<T>& selection;
        const std::optional<std::vector<std::string>>& changedKeys;
    };
    // The stored objects of the mirrors that are live and outside every window, in the list's order.
    StoredMirrors
    liveMirrorsOutsideWindows(const StoredMirrors& mirrors, const Windows& windows,
                              const std::optional<KeptRows<EventMirror>>& kept = std::nullopt) const;
    // Tombstones for stored shadows whose id is not current, of a selected
    // calendar and inside the read interval (each test only when given).
    Shadows makeShadowTombstones(const std::unordered_set<std::string>& currentIDs,
                                 const StoredShadows& storedShadows,
                                 const std::optional<std::set<std::string>>& selectedCalendarIDs,
                                 const std::optional<platform::DateInterval>& readInterval,
                                 const std::optional<KeptRows<LocalEventShadow>>& kept = std::nullopt) const;
    // A copy marked deleted, keeping the mirror's record name or else taking the fallback.
    std::shared_ptr<EventMirror>
    makeDeletedMirror(const EventMirror& mirror, platform::Date deletedAt,
                      const std::optional<std::string>& fallbackRecordName) const;
    // Given the selection that last picked from these mirrors, filed by
    // mirror key, a key's mirror is found by its filing when it holds one.
    Mirrors deletedMirrorsForTombstones(const Shadows& tombstones, const StoredMirrors& mirrors,
                                        platform::Date deletedAt,
                                        const KeptRowSelection<EventMirror>* filedByKey = nullptr) const;
    Mirrors deletedMirrorsForVanishedEvents(
        const std::unordered_set<std::string>& currentKeys, const StoredMirrors& mirrors,
        const std::set<std::string>& selectedCalendarIDs, const platform::DateInterval& readInterval,
        platform::Date deletedAt, const std::optional<KeptRows<EventMirror>>& kept = std::nullopt) const;
};

} // namespace tandri
