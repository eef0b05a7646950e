/*
 * Gives each event of a batch a stable key: a prefix and a shortened hash of the event's name,
 * which is built from its external identifier. The map form makes the occurrence keys and leaves
 * the values to the ordered form, which lays all names in one buffer, counts equal ones, hashes
 * each and then lets events with the same occurrence key agree. A key depends on the whole batch,
 * because a name found more than once is hashed with its calendar title. The same event can
 * therefore get another key when the batch changes.
 */
#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include "Platform/Foundation/Sha256.h"
#include "Platform/Foundation/TextRules.h"

#include <functional>
#include <limits>

namespace tandri::EventMirrorKeyPolicy {

namespace {

// Room for what a name adds to the external identifier: an occurrence's suffix.
constexpr std::size_t nameSuffixSize = 4 + platform::maximumEpochTextSize;

// Appends the event's name to text; false, appending nothing, for an event without one.
bool appendEventName(std::string& text, const CalendarSourceEvent& event,
                     const platform::Calendar& calendar) {
    if (!event.externalIdentifier)
        return false;
    const std::size_t start = text.size();
    platform::text::appendTrimmed(text, *event.externalIdentifier);
    // Compared with the start, not with empty, because text may already hold the names of earlier
    // events.
    if (text.size() == start)
        return false;
    // A single event is named by its identifier alone, so a new start time leaves its name as it
    // was.
    if (!event.isRecurring && !event.isDetached)
        return true;
    if (event.isAllDay) {
        // The day is read in the given calendar, and its numbers are not padded: 5 March 2024
        // gives "day:2024-3-5".
        const platform::DateComponents day = calendar.components(event.occurrenceStartDate);
        text += "\nday:" + std::to_string(day.year) + "-" + std::to_string(day.month) + "-" +
                std::to_string(day.day);
    } else {
        text += "\nat:";
        platform::appendEpochText(text, event.occurrenceStartDate);
    }
    return true;
}

constexpr std::string_view stableKeyPrefix = "s1:";
// Sixteen bytes make 32 hex digits, so a key has 35 characters with its prefix. Changing either
// constant changes every key made from a name.
constexpr std::size_t nameHashBytes = 16;

void appendNameHash(std::string& text, std::string_view name) {
    const platform::Sha256Digest digest = platform::sha256(name);
    platform::appendLowerHex(text, digest.data(), nameHashBytes);
}
} // namespace

std::optional<std::string> eventName(const CalendarSourceEvent& event, const platform::Calendar& calendar) {
    std::string name;
    if (!appendEventName(name, event, calendar))
        return std::nullopt;
    return name;
}

std::string nameHash(std::string_view text) {
    std::string hash;
    appendNameHash(hash, text);
    return hash;
}

namespace {

// For each text, the first position holding an equal one. A table of
// positions by hash, open and at most half full, costs far less here than a
// map of the texts.
std::vector<std::size_t> firstEqualPositions(const std::vector<std::string_view>& texts) {
    // A power of two, so that the mask below can stand for a remainder; 9 texts get 32 slots. At
    // least half the slots stay empty, which ends every probe.
    std::size_t capacity = 16;
    while (capacity < 2 * texts.size())
        capacity *= 2;
    constexpr std::size_t empty = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> table(capacity, empty);
    std::vector<std::size_t> hashes(texts.size());
    std::vector<std::size_t> first(texts.size());
    for (std::size_t position = 0; position < texts.size(); ++position) {
        const std::size_t hash = hashes[position] = std::hash<std::string_view>{}(texts[position]);
        std::size_t slot = hash & (capacity - 1);
        // Equal hashes alone don't merge two positions; the texts must match too.
        while (table[slot] != empty && (hashes[table[slot]] != hash || texts[table[slot]] != texts[position]))
            slot = (slot + 1) & (capacity - 1);
        if (table[slot] == empty)
            table[slot] = position;
        // The texts a, b, a give 0, 1, 0.
        first[position] = table[slot];
    }
    return first;
}

} // namespace

OccurrenceKeyMap stableKeys(const CalendarSourceEvents& events, const platform::Calendar& calendar) {
    std::vector<std::string> occurrenceKeys;
    occurrenceKeys.reserve(events.size());
    for (const CalendarSourceEvent& event : events)
        occurrenceKeys.push_back(occurrenceKey(event));
    // Made before the loop below moves the occurrence keys away.
    std::vector<std::string> values = stableKeysInOrder(events, occurrenceKeys, calendar);
    OccurrenceKeyMap keys;
    keys.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        keys.insert_or_assign(std::move(occurrenceKeys[i]), std::move(values[i]));
    return keys;
}

// Needs one occurrence key for each event, in the same order.
std::vector<std::string> stableKeysInOrder(const CalendarSourceEvents& events,
                                           const std::vector<std::string>& occurrenceKeys,
                                           const platform::Calendar& calendar) {
    // Every name in one text, each where its start says: one allocation for the batch.
    std::string names;
    std::size_t room = 0;
    for (const CalendarSourceEvent& event : events)
        room += event.externalIdentifier ? event.externalIdentifier->size() + nameSuffixSize : 0;
    names.reserve(room);
    std::vector<std::size_t> namedPositions;
    namedPositions.reserve(events.size());
    std::vector<std::size_t> nameStarts;
    nameStarts.reserve(events.size() + 1);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::size_t start = names.size();
        if (appendEventName(names, events[i], calendar)) {
            namedPositions.push_back(i);
            nameStarts.push_back(start);
        }
    }
    // Closes the last name. Events without a name append nothing, so each name ends where the next
    // begins.
    nameStarts.push_back(names.size());
    std::vector<std::string_view> namedTexts;
    namedTexts.reserve(namedPositions.size());
    for (std::size_t named = 0; named < namedPositions.size(); ++named)
        namedTexts.push_back(
            std::string_view(names).substr(nameStarts[named], nameStarts[named + 1] - nameStarts[named]));
    const std::vector<std::size_t> firstOfName = firstEqualPositions(namedTexts);
    // Counts stand at a name's first position only: a, b, a give 2, 1, 0, hence the lookup through
    // firstOfName.
    std::vector<std::size_t> nameCounts(namedTexts.size(), 0);
    for (const std::size_t first : firstOfName)
        ++nameCounts[first];

    // An event without a name starts with an empty value.
    std::vector<std::string> values(events.size());
    std::string repeatedName;
    for (std::size_t named = 0; named < namedPositions.size(); ++named) {
        const std::size_t i = namedPositions[named];
        const std::string_view name = namedTexts[named];
        std::string& value = values[i];
        value.reserve(stableKeyPrefix.size() + 2 * nameHashBytes);
        value = stableKeyPrefix;
        // Two events with the same name and the same calendar title still get equal keys.
        if (nameCounts[firstOfName[named]] >= 2) {
            repeatedName.assign(name).append("\n").append(events[i].calendarTitle);
            appendNameHash(value, repeatedName);
        } else {
            appendNameHash(value, name);
        }
    }

    // Events that share an occurrence key share the key of the last of them.
    const std::vector<std::size_t> firstOfKey =
        firstEqualPositions(std::vector<std::string_view>(occurrenceKeys.begin(), occurrenceKeys.end()));
    // Later positions overwrite earlier ones. With keys k, m, k, entry 0 becomes 2, and the first
    // event takes the third's value, even an empty one.
    std::vector<std::size_t> lastOfKey(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        lastOfKey[firstOfKey[i]] = i;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (const std::size_t last = lastOfKey[firstOfKey[i]]; last != i)
            values[i] = values[last];
    return values;
}

} // namespace tandri::EventMirrorKeyPolicy
