/*
 * Picks out the deleted mirrors old enough to be purged, and the comments attached to a given list
 * of mirrors. The first function sorts each copy of a key into expired or still in use, and lets a
 * key go only when no copy holds it back. The second takes a mirror list such as the first
 * returns. Neither changes what it is given.
 */
#include "Tandri/Calendar/MirrorTombstoneExpiry.h"

#include "Platform/Foundation/TextRules.h"

#include <string_view>
#include <unordered_map>

namespace tandri {

std::vector<std::shared_ptr<EventMirror>>
findExpiredMirrorTombstones(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
                            const std::optional<std::vector<std::shared_ptr<EventMirror>>>& moreMirrors,
                            const std::unordered_set<std::string>& protectedKeys,
                            const std::unordered_set<std::string>& uploadedKeys,
                            const std::set<std::string>& deviceCalendars, platform::Date now) {
    // Views into the keys of the mirrors given, which outlive the call; the
    // protected keys, as many as the calendars' events, are not copied.
    std::unordered_map<std::string_view, std::shared_ptr<EventMirror>> expired;
    std::unordered_set<std::string_view> inUse;
    // A copy skipped here has no say: it neither offers its key for purging nor keeps it in use.
    const auto consider = [&](const std::shared_ptr<EventMirror>& mirror) {
        if (!uploadedKeys.contains(mirror->mirrorKey) && !deviceCalendars.contains(mirror->sourceCalendarID))
            return;
        // Deleted exactly 2592000 seconds ago counts as expired, one second less keeps the key in
        // use. A live copy does the same.
        if (mirror->deletedAt && now.timeIntervalSince(*mirror->deletedAt) >= mirrorTombstoneExpirySeconds)
            expired.emplace(mirror->mirrorKey, mirror);
        else
            inUse.insert(mirror->mirrorKey);
    };
    for (const auto& mirror : mirrors)
        consider(mirror);
    if (moreMirrors)
        for (const auto& mirror : *moreMirrors)
            consider(mirror);

    // Decided only after both lists are read, since a copy in the second may hold back a key that
    // expired in the first.
    std::vector<std::string> keys;
    for (const auto& [key, ignored] : expired)
        if (!inUse.contains(key) && !protectedKeys.contains(std::string(key)))
            keys.push_back(std::string(key));
    // The hash map yields keys in no fixed order.
    platform::text::stableSortByText(keys, [](const std::string& key) -> const std::string& { return key; });
    std::vector<std::shared_ptr<EventMirror>> result;
    result.reserve(keys.size());
    for (const std::string& key : keys)
        result.push_back(expired.at(key));
    return result;
}

std::vector<std::shared_ptr<EventComment>>
findCommentsOfMirrors(const std::vector<std::shared_ptr<EventComment>>& comments,
                      const std::vector<std::shared_ptr<EventMirror>>& mirrors) {
    std::unordered_set<std::string> names;
    for (const auto& mirror : mirrors) {
        names.insert(mirror->id);
        names.insert(mirror->mirrorKey);
        if (mirror->cloudKitRecordName)
            names.insert(*mirror->cloudKitRecordName);
    }
    std::vector<std::shared_ptr<EventComment>> found;
    for (const auto& comment : comments)
        if (names.contains(comment->eventMirrorID))
            found.push_back(comment);
    return found;
}

} // namespace tandri
