#include "Tandri/Calendar/EventMirrorStableKeys.h"

#include <unordered_map>

#include "Platform/Foundation/Sha256.h"
#include "Platform/Foundation/TextRules.h"

namespace tandri::EventMirrorKeyPolicy {

std::optional<std::string> eventName(const CalendarSourceEvent& event, const platform::Calendar& calendar) {
    if (!event.externalIdentifier)
        return std::nullopt;
    std::optional<std::string> name = platform::text::trimmedOrNil(*event.externalIdentifier);
    if (!name || (!event.isRecurring && !event.isDetached))
        return name;
    if (event.isAllDay) {
        const platform::DateComponents day = calendar.components(event.occurrenceStartDate);
        *name += "\nday:" + std::to_string(day.year) + "-" + std::to_string(day.month) + "-" +
                 std::to_string(day.day);
    } else {
        *name += "\nat:";
        platform::appendEpochText(*name, event.occurrenceStartDate);
    }
    return name;
}

std::string nameHash(std::string_view text) {
    const platform::Sha256Digest digest = platform::sha256(text);
    return platform::lowerHex(digest.data(), 16);
}

OccurrenceKeyMap stableKeys(const std::vector<CalendarSourceEvent>& events, const platform::Calendar& calendar) {
    // Reserved up front, so the counts may refer into the names.
    std::vector<std::optional<std::string>> names;
    names.reserve(events.size());
    std::unordered_map<std::string_view, std::size_t> nameCounts;
    nameCounts.reserve(events.size());
    for (const CalendarSourceEvent& event : events) {
        names.push_back(eventName(event, calendar));
        if (names.back())
            ++nameCounts[*names.back()];
    }
    OccurrenceKeyMap keys;
    keys.reserve(events.size());
    std::string repeatedName;
    for (std::size_t i = 0; i < events.size(); ++i) {
        std::string value;
        if (const std::optional<std::string>& name = names[i]) {
            value = "s1:";
            if (nameCounts[*name] >= 2) {
                repeatedName.assign(*name).append("\n").append(events[i].calendarTitle);
                value += nameHash(repeatedName);
            } else {
                value += nameHash(*name);
            }
        }
        keys.insert_or_assign(occurrenceKey(events[i]), std::move(value));
    }
    return keys;
}

} // namespace tandri::EventMirrorKeyPolicy
