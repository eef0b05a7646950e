#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include "Platform/Foundation/Sha256.h"
#include "Platform/Foundation/TextRules.h"

#include <functional>
#include <limits>

namespace tandri::EventMirrorKeyPolicy {

std::optional<std::string> eventName(const CalendarSourceEvent& event, const platform::Calendar& calendar) {
    if (!event.externalIdentifier)
        return std::nullopt;
    const bool perOccurrence = event.isRecurring || event.isDetached;
    std::string name;
    // Room for the suffix of a timed occurrence up front: one allocation per name.
    if (perOccurrence && !event.isAllDay)
        name.reserve(event.externalIdentifier->size() + 4 + platform::maximumEpochTextSize);
    platform::text::appendTrimmed(name, *event.externalIdentifier);
    if (name.empty())
        return std::nullopt;
    if (!perOccurrence)
        return name;
    if (event.isAllDay) {
        const platform::DateComponents day = calendar.components(event.occurrenceStartDate);
        name += "\nday:" + std::to_string(day.year) + "-" + std::to_string(day.month) + "-" +
                std::to_string(day.day);
    } else {
        name += "\nat:";
        platform::appendEpochText(name, event.occurrenceStartDate);
    }
    return name;
}

namespace {
constexpr std::string_view stableKeyPrefix = "s1:";
constexpr std::size_t nameHashBytes = 16;

void appendNameHash(std::string& text, std::string_view name) {
    const platform::Sha256Digest digest = platform::sha256(name);
    platform::appendLowerHex(text, digest.data(), nameHashBytes);
}
} // namespace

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
        while (table[slot] != empty && (hashes[table[slot]] != hash || texts[table[slot]] != texts[position]))
            slot = (slot + 1) & (capacity - 1);
        if (table[slot] == empty)
            table[slot] = position;
        first[position] = table[slot];
    }
    return first;
}

} // namespace

OccurrenceKeyMap stableKeys(const std::vector<CalendarSourceEvent>& events,
                            const platform::Calendar& calendar) {
    std::vector<std::string> occurrenceKeys;
    occurrenceKeys.reserve(events.size());
    for (const CalendarSourceEvent& event : events)
        occurrenceKeys.push_back(occurrenceKey(event));
    std::vector<std::string> values = stableKeysInOrder(events, occurrenceKeys, calendar);
    OccurrenceKeyMap keys;
    keys.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        keys.insert_or_assign(std::move(occurrenceKeys[i]), std::move(values[i]));
    return keys;
}

std::vector<std::string> stableKeysInOrder(const std::vector<CalendarSourceEvent>& events,
                                           const std::vector<std::string>& occurrenceKeys,
                                           const platform::Calendar& calendar) {
    // Reserved up front, so the texts may refer into the names.
    std::vector<std::optional<std::string>> names;
    names.reserve(events.size());
    std::vector<std::size_t> namedPositions;
    std::vector<std::string_view> namedTexts;
    for (std::size_t i = 0; i < events.size(); ++i) {
        names.push_back(eventName(events[i], calendar));
        if (names.back()) {
            namedPositions.push_back(i);
            namedTexts.emplace_back(*names.back());
        }
    }
    const std::vector<std::size_t> firstOfName = firstEqualPositions(namedTexts);
    std::vector<std::size_t> nameCounts(namedTexts.size(), 0);
    for (const std::size_t first : firstOfName)
        ++nameCounts[first];

    std::vector<std::string> values(events.size());
    std::string repeatedName;
    for (std::size_t named = 0; named < namedPositions.size(); ++named) {
        const std::size_t i = namedPositions[named];
        const std::string& name = *names[i];
        std::string& value = values[i];
        value.reserve(stableKeyPrefix.size() + 2 * nameHashBytes);
        value = stableKeyPrefix;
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
    std::vector<std::size_t> lastOfKey(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        lastOfKey[firstOfKey[i]] = i;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (const std::size_t last = lastOfKey[firstOfKey[i]]; last != i)
            values[i] = values[last];
    return values;
}

} // namespace tandri::EventMirrorKeyPolicy
