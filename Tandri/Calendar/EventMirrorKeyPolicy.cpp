/*
 * Builds the texts and identifiers that tie calendar events to stored rows, and reads one of them
 * back. The fingerprint ends in the content text, and an occurrence key made without an event
 * identifier contains the fingerprint, so a change to the content layout reaches all three.
 * contentFromFingerprint undoes what fingerprint writes, so the two must keep the same field
 * order. The grouping functions rest on the hashes defined at the end.
 */
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/ValueHash.h"

#include <limits>

namespace tandri::EventMirrorKeyPolicy {

bool operator<(const SeriesID& a, const SeriesID& b) {
    // Any difference between the calendars settles the order; event identifiers count only within
    // one calendar.
    if (const int order = platform::text::compareCanonical(a.calendarIdentifier, b.calendarIdentifier))
        return order < 0;
    return platform::text::compareCanonical(a.eventIdentifier, b.eventIdentifier) < 0;
}

bool isInt64Text(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    // Accumulate toward the negative side, which holds one value more.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        // The division rounds toward zero, which makes the test exact: at value
        // -922337203685477580 the digit 8 gives that same limit and passes, while 9 gives
        // -922337203685477579 and fails. Testing first keeps the next step from overflowing.
        if (value < (lowest + digit) / 10)
            return false;
        value = value * 10 - digit;
    }
    // Without a minus sign, 9223372036854775808 also ends at the lowest value, but its positive
    // form does not fit.
    return negative || value != lowest;
}

namespace {

void appendOptional(std::string& text, const std::optional<std::string>& value) {
    if (value)
        text += *value;
}

// The 3 counts the separators appendContentText writes. The sum only sizes a reservation, so the
// text does not depend on it.
std::size_t contentSize(const CalendarSourceEvent& event) {
    const auto sizeOf = [](const std::optional<std::string>& value) { return value ? value->size() : 0; };
    return event.title.size() + sizeOf(event.location) + sizeOf(event.notes) + sizeOf(event.url) + 3;
}

void appendContentText(std::string& text, const CalendarSourceEvent& event) {
    text += event.title;
    text += '|';
    appendOptional(text, event.location);
    text += '|';
    appendOptional(text, event.notes);
    text += '|';
    appendOptional(text, event.url);
}

} // namespace

std::string contentText(const CalendarSourceEvent& event) {
    std::string text;
    text.reserve(contentSize(event));
    appendContentText(text, event);
    return text;
}

std::string fingerprint(const CalendarSourceEvent& event) {
    std::string text;
    text.reserve(event.eventIdentifier.size() + event.calendarIdentifier.size() +
                 2 * platform::maximumEpochTextSize + 4 + contentSize(event));
    text += event.eventIdentifier;
    text += '|';
    text += event.calendarIdentifier;
    text += '|';
    platform::appendEpochText(text, event.startDate);
    text += '|';
    platform::appendEpochText(text, event.endDate);
    text += '|';
    appendContentText(text, event);
    return text;
}

std::string occurrenceKey(const CalendarSourceEvent& event) {
    std::string made;
    const std::string& key = occurrenceKey(event, made);
    // The address tells whether the key was built here and can be moved out, or belongs to the
    // event and must be copied.
    return &key == &made ? std::move(made) : key;
}

const std::string& occurrenceKey(const CalendarSourceEvent& event, std::string& made) {
    if (!event.readOccurrenceKey.text.empty())
        return event.readOccurrenceKey.text;
    // Declared outside the choice of name because name may refer to it until the key is complete.
    const std::string fingerprintText = event.eventIdentifier.empty() ? fingerprint(event) : std::string();
    const std::string& name = event.eventIdentifier.empty() ? fingerprintText : event.eventIdentifier;
    made.clear();
    made.reserve(event.calendarIdentifier.size() + name.size() + 2 + platform::maximumEpochTextSize);
    made += event.calendarIdentifier;
    made += ':';
    made += name;
    made += ':';
    platform::appendEpochText(made, event.occurrenceStartDate);
    return made;
}

std::optional<std::string> contentFromFingerprint(std::string_view fingerprint,
                                                  std::string_view eventIdentifier,
                                                  std::string_view calendarIdentifier) {
    std::string prefix(eventIdentifier);
    prefix += '|';
    prefix += calendarIdentifier;
    prefix += '|';
    if (!fingerprint.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = fingerprint.substr(prefix.size());
    const std::size_t afterStart = rest.find('|');
    if (afterStart == std::string_view::npos)
        return std::nullopt;
    const std::size_t afterEnd = rest.find('|', afterStart + 1);
    if (afterEnd == std::string_view::npos)
        return std::nullopt;
    // Guards against identifiers that contain a bar: "E|C|D|100|200|..." made for calendar "C|D"
    // also starts with "E|C|", but its next field "D" is no integer.
    if (!isInt64Text(rest.substr(0, afterStart)) ||
        !isInt64Text(rest.substr(afterStart + 1, afterEnd - afterStart - 1)))
        return std::nullopt;
    // Everything after the second bar is taken whole, since the content has bars of its own: a
    // rest of "100|200|Lunch|||" gives "Lunch|||".
    return std::string(rest.substr(afterEnd + 1));
}

const std::string& mappedKey(const std::string& occurrenceKey, const OccurrenceKeyMap& keyMap) {
    const auto mapped = keyMap.find(occurrenceKey);
    return mapped == keyMap.end() ? occurrenceKey : mapped->second;
}

// A mapped key is copied, as the map stays the owner of its entry.
std::string mappedKey(std::string&& occurrenceKey, const OccurrenceKeyMap& keyMap) {
    const auto mapped = keyMap.find(occurrenceKey);
    return mapped == keyMap.end() ? std::move(occurrenceKey) : mapped->second;
}

SeriesID seriesID(const CalendarSourceEvent& event) {
    return {event.calendarIdentifier, event.eventIdentifier};
}

OccurrenceID occurrenceID(const CalendarSourceEvent& event) {
    return {seriesID(event), platform::epochSeconds(event.occurrenceStartDate)};
}

SeriesPositions indicesBySeries(const std::vector<std::size_t>& positions,
                                const CalendarSourceEvents& events) {
    SeriesPositions groups;
    // Each group keeps the order of the given positions, so it ascends when they do.
    for (const std::size_t position : positions)
        groups[seriesID(events[position])].push_back(position);
    return groups;
}

SeriesPositions indicesBySeries(const CalendarSourceEvents& events) {
    SeriesPositions groups;
    for (std::size_t position = 0; position < events.size(); ++position)
        groups[seriesID(events[position])].push_back(position);
    return groups;
}

} // namespace tandri::EventMirrorKeyPolicy

// Covers the same two fields as the equality, so equal series land in the same bucket.
std::size_t std::hash<tandri::EventMirrorKeyPolicy::SeriesID>::operator()(
    const tandri::EventMirrorKeyPolicy::SeriesID& series) const {
    return tandri::combinedHash(series.calendarIdentifier, series.eventIdentifier);
}

std::size_t std::hash<tandri::EventMirrorKeyPolicy::OccurrenceID>::operator()(
    const tandri::EventMirrorKeyPolicy::OccurrenceID& occurrence) const {
    return tandri::combinedHash(occurrence.series.calendarIdentifier, occurrence.series.eventIdentifier,
                                occurrence.epoch);
}
