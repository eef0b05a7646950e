#include "Tandri/Calendar/EventMirrorService.h"

#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include <algorithm>
#include <unordered_map>

namespace tandri {
namespace {

bool isInsideWindows(platform::Date date, const std::optional<EventMirrorService::Windows>& windows) {
    if (!windows)
        return true;
    for (const platform::DateInterval& window : *windows)
        if (window.contains(date))
            return true;
    return false;
}

bool isEligible(const CalendarSourceEvent& event, const std::set<std::string>& selectedCalendarIDs,
                const std::optional<EventMirrorService::Windows>& windows) {
    return selectedCalendarIDs.contains(event.calendarIdentifier) &&
           isInsideWindows(event.occurrenceStartDate, windows);
}

bool isInsideReadInterval(platform::Date date, const platform::DateInterval& interval) {
    return interval.start <= date && date <= interval.end;
}

} // namespace

EventMirror mirrorOfOccurrence(const CalendarSourceEvent& event) {
    return EventMirror{
        .sourceCalendarID = event.calendarIdentifier,
        .sourceCalendarTitle = event.calendarTitle,
        .occurrenceStartDate = event.occurrenceStartDate,
        .startDate = event.startDate,
        .endDate = event.endDate,
        .isAllDay = event.isAllDay,
        .timeZoneIdentifier = event.timeZoneIdentifier,
        .calendarColorHex = event.calendarColorHex,
    };
}

CalendarSourceEvents
EventMirrorService::eligibleSourceEvents(const CalendarSourceEvents& events,
                                         const std::set<std::string>& selectedCalendarIDs,
                                         const std::optional<Windows>& windows) const {
    CalendarSourceEvents eligible;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (isEligible(events[i], selectedCalendarIDs, windows))
            eligible.push_back(events.shared(i));
    return eligible;
}

const CalendarSourceEvents& EventMirrorService::eligibleSourceEvents(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::optional<Windows>& windows, CalendarSourceEvents& copy) const {
    if (std::all_of(events.begin(), events.end(), [&](const CalendarSourceEvent& event) {
            return isEligible(event, selectedCalendarIDs, windows);
        }))
        return events;
    copy = eligibleSourceEvents(events, selectedCalendarIDs, windows);
    return copy;
}

SharedContent EventMirrorService::sharedContent(const CalendarSourceEvent& event,
                                                EventVisibility visibility) const {
    switch (visibility) {
    case EventVisibility::busyOnly:
        return {"Busy", std::nullopt, std::nullopt, std::nullopt};
    case EventVisibility::titleAndLocation:
        return {event.title, event.location, std::nullopt, std::nullopt};
    case EventVisibility::fullDetails:
        return {event.title, event.location, event.notes, event.url};
    case EventVisibility::hidden:
        break;
    }
    return {};
}

namespace {

// The mirrors of the eligible events, each given its occurrence key and the
// stable key stableKeyAt(position, occurrence key) names.
template <class StableKeyAt>
EventMirrorService::Mirrors
mirrorsOfEligible(const EventMirrorService& service, const CalendarSourceEvents& eligible,
                  std::vector<std::string> occurrenceKeys, const std::string& ownerMemberID,
                  EventVisibility visibility, const OccurrenceKeyMap& keyMap, StableKeyAt stableKeyAt) {
    const std::string visibilityRawValue(rawValue(visibility));
    EventMirrorService::Mirrors mirrors;
    mirrors.reserve(eligible.size());
    for (std::size_t i = 0; i < eligible.size(); ++i) {
        const CalendarSourceEvent& event = eligible[i];
        std::string stableKey = stableKeyAt(i, occurrenceKeys[i]);
        std::string key = EventMirrorKeyPolicy::mappedKey(std::move(occurrenceKeys[i]), keyMap);
        SharedContent content = service.sharedContent(event, visibility);
        auto mirror = std::make_shared<EventMirror>(mirrorOfOccurrence(event));
        mirror->id = key;
        mirror->ownerMemberID = ownerMemberID;
        mirror->mirrorKey = key;
        mirror->title = std::move(content.title);
        mirror->location = std::move(content.location);
        mirror->notes = std::move(content.notes);
        mirror->urlString = std::move(content.urlString);
        mirror->visibilityRawValue = visibilityRawValue;
        mirror->cloudKitRecordName = std::move(key);
        mirror->stableKey = std::move(stableKey);
        mirrors.push_back(std::move(mirror));
    }
    return mirrors;
}

std::vector<std::string> occurrenceKeysOf(const CalendarSourceEvents& events) {
    std::vector<std::string> keys;
    keys.reserve(events.size());
    for (const CalendarSourceEvent& event : events)
        keys.push_back(EventMirrorKeyPolicy::occurrenceKey(event));
    return keys;
}

} // namespace

EventMirrorService::Mirrors EventMirrorService::makeMirrors(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::string& ownerMemberID, EventVisibility visibility, const std::optional<Windows>& windows,
    const OccurrenceKeyMap& keyMap, const platform::Calendar& calendar) const {
    if (visibility == EventVisibility::hidden)
        return {};
    CalendarSourceEvents filtered;
    const CalendarSourceEvents& eligible =
        eligibleSourceEvents(events, selectedCalendarIDs, windows, filtered);
    std::vector<std::string> occurrenceKeys = occurrenceKeysOf(eligible);
    std::vector<std::string> stableKeys =
        EventMirrorKeyPolicy::stableKeysInOrder(eligible, occurrenceKeys, calendar);
    return mirrorsOfEligible(*this, eligible, std::move(occurrenceKeys), ownerMemberID, visibility, keyMap,
                             [&](std::size_t i, const std::string&) { return std::move(stableKeys[i]); });
}

EventMirrorService::Mirrors EventMirrorService::makeMirrors(
    const CalendarSourceEvents& events, const std::set<std::string>& selectedCalendarIDs,
    const std::string& ownerMemberID, EventVisibility visibility, const std::optional<Windows>& windows,
    const OccurrenceKeyMap& keyMap, const OccurrenceKeyMap& eligibleStableKeys) const {
    if (visibility == EventVisibility::hidden)
        return {};
    CalendarSourceEvents filtered;
    const CalendarSourceEvents& eligible =
        eligibleSourceEvents(events, selectedCalendarIDs, windows, filtered);
    return mirrorsOfEligible(*this, eligible, occurrenceKeysOf(eligible), ownerMemberID, visibility, keyMap,
                             [&](std::size_t, const std::string& occurrenceKey) {
                                 const auto found = eligibleStableKeys.find(occurrenceKey);
                                 return found == eligibleStableKeys.end() ? std::string() : found->second;
                             });
}

EventMirrorService::Shadows
EventMirrorService::makeShadows(const CalendarSourceEvents& events,
                                const std::set<std::string>& selectedCalendarIDs,
                                const std::optional<platform::Date>& lastUploadedAt,
                                const std::optional<Windows>& windows, const OccurrenceKeyMap& keyMap) const {
    Shadows shadows;
    shadows.reserve(events.size());
    for (const CalendarSourceEvent& event : events) {
        if (!isEligible(event, selectedCalendarIDs, windows))
            continue;
        std::string key = EventMirrorKeyPolicy::mappedKey(EventMirrorKeyPolicy::occurrenceKey(event), keyMap);
        shadows.push_back(std::make_shared<LocalEventShadow>(LocalEventShadow{
            .id = key,
            .localEventIdentifier = event.eventIdentifier,
            .calendarIdentifier = event.calendarIdentifier,
            .occurrenceStartDate = event.occurrenceStartDate,
            .fingerprint = EventMirrorKeyPolicy::fingerprint(event),
            .cloudKitRecordName = std::move(key),
            .lastUploadedAt = lastUploadedAt,
            .isTombstone = false,
        }));
    }
    return shadows;
}

EventMirrorService::Mirrors EventMirrorService::liveMirrorsOutsideWindows(const Mirrors& mirrors,
                                                                          const Windows& windows) const {
    Mirrors outside;
    for (const auto& mirror : mirrors)
        if (!mirror->deletedAt && !isInsideWindows(mirror->occurrenceStartDate, windows))
            outside.push_back(mirror);
    return outside;
}

EventMirrorService::Shadows
EventMirrorService::makeShadowTombstones(const std::unordered_set<std::string>& currentIDs,
                                         const Shadows& storedShadows,
                                         const std::optional<std::set<std::string>>& selectedCalendarIDs,
                                         const std::optional<platform::DateInterval>& readInterval) const {
    Shadows tombstones;
    for (const auto& shadow : storedShadows) {
        if (currentIDs.contains(shadow->id) || shadow->isTombstone)
            continue;
        if (selectedCalendarIDs && !selectedCalendarIDs->contains(shadow->calendarIdentifier))
            continue;
        if (readInterval && !isInsideReadInterval(shadow->occurrenceStartDate, *readInterval))
            continue;
        auto tombstone = std::make_shared<LocalEventShadow>(*shadow);
        tombstone->isTombstone = true;
        tombstones.push_back(std::move(tombstone));
    }
    return tombstones;
}

std::shared_ptr<EventMirror>
EventMirrorService::makeDeletedMirror(const EventMirror& mirror, platform::Date deletedAt,
                                      const std::optional<std::string>& fallbackRecordName) const {
    auto deleted = std::make_shared<EventMirror>(mirror);
    deleted->deletedAt = deletedAt;
    if (!deleted->cloudKitRecordName)
        deleted->cloudKitRecordName = fallbackRecordName;
    return deleted;
}

EventMirrorService::Mirrors EventMirrorService::deletedMirrorsForTombstones(const Shadows& tombstones,
                                                                            const Mirrors& mirrors,
                                                                            platform::Date deletedAt) const {
    // The store holds one mirror per key; should it hold more, the first stands for the key.
    std::unordered_map<std::string, const EventMirror*> byKey;
    for (const auto& mirror : mirrors)
        byKey.emplace(mirror->mirrorKey, mirror.get());
    Mirrors deleted;
    for (const auto& tombstone : tombstones)
        if (const auto found = byKey.find(tombstone->id); found != byKey.end())
            deleted.push_back(makeDeletedMirror(*found->second, deletedAt, tombstone->cloudKitRecordName));
    return deleted;
}

EventMirrorService::Mirrors EventMirrorService::deletedMirrorsForVanishedEvents(
    const std::unordered_set<std::string>& currentKeys, const Mirrors& mirrors,
    const std::set<std::string>& selectedCalendarIDs, const platform::DateInterval& readInterval,
    platform::Date deletedAt) const {
    Mirrors deleted;
    for (const auto& mirror : mirrors) {
        if (!currentKeys.contains(mirror->mirrorKey) && !mirror->deletedAt &&
            selectedCalendarIDs.contains(mirror->sourceCalendarID) &&
            isInsideReadInterval(mirror->occurrenceStartDate, readInterval))
            deleted.push_back(makeDeletedMirror(*mirror, deletedAt, std::nullopt));
    }
    return deleted;
}

} // namespace tandri
