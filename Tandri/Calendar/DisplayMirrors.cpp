/*
 * Builds unsaved mirrors for the user's current calendar events and ties them to the stored
 * mirrors of the same events. makeDisplayMirrors gives each its first key, and mergeDisplayMirrors
 * replaces keys that no live stored mirror has. findStoredMirrorsMissingFromDisplay compares by
 * key, so it has to run on merged mirrors, or matched events would show up as missing.
 * resolvePersistedMirror leads from a display mirror back to its stored one by the same key. The
 * id prefix alone tells the two sorts apart.
 */
#include "Tandri/Calendar/DisplayMirrors.h"

#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include <algorithm>
#include <unordered_set>

namespace tandri {

bool isDisplayMirror(const EventMirror& mirror) {
    return mirror.id.starts_with(displayMirrorIDPrefix);
}

MirrorList makeDisplayMirrors(const CalendarSourceEvents& events, const std::string& memberID,
                              const OccurrenceKeyMap& keyMap, const platform::Calendar& calendar) {
    // Worked out over the whole batch at once, and looked up below by the occurrence key, not by
    // the mapped one.
    const OccurrenceKeyMap stableKeys = EventMirrorKeyPolicy::stableKeys(events, calendar);
    MirrorList mirrors;
    mirrors.reserve(events.size());
    for (const CalendarSourceEvent& event : events) {
        const std::string occurrenceKey = EventMirrorKeyPolicy::occurrenceKey(event);
        // May refer to occurrenceKey itself when the map has no entry, so that string has to
        // outlive key.
        const std::string& key = EventMirrorKeyPolicy::mappedKey(occurrenceKey, keyMap);
        const auto stableKey = stableKeys.find(occurrenceKey);
        auto mirror = std::make_shared<EventMirror>(mirrorOfOccurrence(event));
        mirror->id = std::string(displayMirrorIDPrefix) + key;
        mirror->ownerMemberID = memberID;
        mirror->mirrorKey = key;
        mirror->title = event.title;
        mirror->location = event.location;
        mirror->notes = event.notes;
        mirror->urlString = event.url;
        // The owner always sees everything of their own events.
        mirror->visibilityRawValue = "fullDetails";
        mirror->stableKey = stableKey == stableKeys.end() ? std::string() : stableKey->second;
        mirrors.push_back(std::move(mirror));
    }
    return mirrors;
}

const MirrorList& mergeDisplayMirrors(const MirrorList& displayMirrors, const MirrorList& storedMirrors) {
    // Tombstones are left out, so a display mirror is never re-keyed to a deleted mirror.
    MirrorList live;
    for (const auto& stored : storedMirrors)
        if (!stored->deletedAt && !isDisplayMirror(*stored))
            live.push_back(stored);
    std::unordered_set<std::string> storedKeys;
    // Mirrors without a stable key stay out of this list, as they would all meet in one group
    // under the empty text.
    MirrorList withStableKeys;
    for (const auto& stored : live) {
        storedKeys.insert(stored->mirrorKey);
        if (stored->stableKey && !stored->stableKey->empty())
            withStableKeys.push_back(stored);
    }
    const auto byStableKey = mirrorsByStableKey(withStableKeys);
    const auto bySignature = mirrorsByContentSignature(live);
    // Keys that a display mirror already shares with a stored one count as claimed from the start,
    // whatever its place in the list, so no other is re-keyed to them.
    std::unordered_set<std::string> claimed;
    for (const auto& display : displayMirrors)
        if (storedKeys.contains(display->mirrorKey))
            claimed.insert(display->mirrorKey);

    // Null for a group that is absent or holds more than one mirror, so that an ambiguous match is
    // not made.
    const auto singleOf = [](const auto& groups, const std::string& groupKey) -> const EventMirror* {
        const auto group = groups.find(groupKey);
        return group != groups.end() && group->second.size() == 1 ? group->second.front().get() : nullptr;
    };
    for (const auto& display : displayMirrors) {
        if (storedKeys.contains(display->mirrorKey))
            continue;
        // A stable key that no stored mirror has still falls through to the signature.
        const std::string stableKey = display->stableKey.value_or("");
        // Two stored mirrors with one stable key are ambiguous; the signature is not tried then.
        const EventMirror* candidate = !stableKey.empty() && byStableKey.contains(stableKey)
                                           ? singleOf(byStableKey, stableKey)
                                           : singleOf(bySignature, mirrorContentSignature(*display));
        // The insert fails for a key claimed before, so the first display mirror in list order
        // wins. With one stored K1 and two display mirrors X and Y that have its signature but no
        // stable key, X becomes K1 and Y keeps its own key.
        if (!candidate || !claimed.insert(candidate->mirrorKey).second)
            continue;
        display->mirrorKey = candidate->mirrorKey;
        display->id = std::string(displayMirrorIDPrefix) + candidate->mirrorKey;
    }
    return displayMirrors;
}

MirrorList findStoredMirrorsMissingFromDisplay(const MirrorList& displayMirrors,
                                               const MirrorList& storedMirrors,
                                               const std::set<std::string>& calendarTitles,
                                               const platform::DateInterval& window) {
    std::unordered_set<std::string> displayKeys;
    for (const auto& display : displayMirrors)
        displayKeys.insert(display->mirrorKey);
    MirrorList missing;
    for (const auto& stored : storedMirrors) {
        if (stored->deletedAt || isDisplayMirror(*stored) || displayKeys.contains(stored->mirrorKey) ||
            calendarTitles.contains(stored->sourceCalendarTitle))
            continue;
        // For a window from 100 to 200, a mirror from 50 to 100 is kept and one starting at 200 is
        // not; one from 150 to 120 counts as ending at 150.
        if (stored->startDate < window.end && std::max(stored->endDate, stored->startDate) >= window.start)
            missing.push_back(stored);
    }
    return missing;
}

std::shared_ptr<EventMirror> firstStoredMirrorWithKey(const std::string& mirrorKey,
                                                      const MirrorList& storedMirrors) {
    const auto found = std::find_if(storedMirrors.begin(), storedMirrors.end(), [&](const auto& stored) {
        return !isDisplayMirror(*stored) && stored->mirrorKey == mirrorKey;
    });
    return found == storedMirrors.end() ? nullptr : *found;
}

std::shared_ptr<EventMirror> resolvePersistedMirror(const std::shared_ptr<EventMirror>& mirror,
                                                    const MirrorList& storedMirrors) {
    return isDisplayMirror(*mirror) ? firstStoredMirrorWithKey(mirror->mirrorKey, storedMirrors) : mirror;
}

bool isInSharingWindows(platform::Date date, const std::vector<platform::DateInterval>& windows) {
    return std::any_of(windows.begin(), windows.end(),
                       [&](const platform::DateInterval& window) { return window.contains(date); });
}

MirrorList filterMirrorsByOwner(const MirrorList& mirrors, const std::string& memberID,
                                const std::optional<std::string>& secondMemberID) {
    MirrorList owned;
    for (const auto& mirror : mirrors)
        if (mirror->ownerMemberID == memberID || mirror->ownerMemberID == secondMemberID)
            owned.push_back(mirror);
    return owned;
}

// Location and notes are left out, so an edit to them keeps the match, while a changed title or
// time breaks it.
std::string mirrorContentSignature(const EventMirror& mirror) {
    return mirror.title + "|" + platform::epochText(mirror.startDate) + "|" +
           platform::epochText(mirror.endDate) + "|" + (mirror.isAllDay ? "1" : "0");
}

// A missing stable key is grouped under the empty text, so a caller looking for matches has to
// leave such mirrors out first.
std::unordered_map<std::string, MirrorList> mirrorsByStableKey(const MirrorList& mirrors) {
    std::unordered_map<std::string, MirrorList> groups;
    for (const auto& mirror : mirrors)
        groups[mirror->stableKey.value_or("")].push_back(mirror);
    return groups;
}

std::unordered_map<std::string, MirrorList> mirrorsByContentSignature(const MirrorList& mirrors) {
    std::unordered_map<std::string, MirrorList> groups;
    for (const auto& mirror : mirrors)
        groups[mirrorContentSignature(*mirror)].push_back(mirror);
    return groups;
}

} // namespace tandri
