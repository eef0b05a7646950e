#pragma once

#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tandri {

// From an occurrence key to the key its mirror and shadow carry (or, for stable
// keys, to its stable key).
using OccurrenceKeyMap = std::unordered_map<std::string, std::string>;

} // namespace tandri

// The texts that name an occurrence and record what this device saw of it.
// Stored shadows and mirrors hold them, so every byte is part of the format.
namespace tandri::EventMirrorKeyPolicy {

struct SeriesID {
    std::string calendarIdentifier;
    std::string eventIdentifier;

    bool operator==(const SeriesID&) const = default;
};

// Calendar identifier first, then event identifier, each in text order.
bool operator<(const SeriesID& a, const SeriesID& b);

struct OccurrenceID {
    SeriesID series;
    std::int64_t epoch = 0;

    bool operator==(const OccurrenceID&) const = default;
};

// The whole text is a base-10 signed 64-bit integer: an optional sign, then
// ASCII digits only, without overflow.
bool isInt64Text(std::string_view text);

// Title, location, notes and link joined with "|".
std::string contentText(const CalendarSourceEvent& event);
// Event identifier, calendar identifier, start epoch, end epoch and content text joined with "|".
std::string fingerprint(const CalendarSourceEvent& event);
// "calendar:event:epoch", with the fingerprint in place of an empty event identifier.
std::string occurrenceKey(const CalendarSourceEvent& event);
// The same without a copy: the key the event carries from its read, else the
// key made into `made`; the result refers into one of the two.
const std::string& occurrenceKey(const CalendarSourceEvent& event, std::string& made);
// The content text a stored fingerprint holds, when it has the shape of one made
// for that event and calendar.
std::optional<std::string> contentFromFingerprint(std::string_view fingerprint,
                                                  std::string_view eventIdentifier,
                                                  std::string_view calendarIdentifier);

// The key an occurrence carries: the map's entry for its occurrence key, else the
// occurrence key itself. The result refers into one of the two arguments.
const std::string& mappedKey(const std::string& occurrenceKey, const OccurrenceKeyMap& keyMap);
// The same, taking over the occurrence key when the map has no entry for it.
std::string mappedKey(std::string&& occurrenceKey, const OccurrenceKeyMap& keyMap);

SeriesID seriesID(const CalendarSourceEvent& event);
OccurrenceID occurrenceID(const CalendarSourceEvent& event);

} // namespace tandri::EventMirrorKeyPolicy

template <> struct std::hash<tandri::EventMirrorKeyPolicy::SeriesID> {
    std::size_t operator()(const tandri::EventMirrorKeyPolicy::SeriesID& series) const;
};

template <> struct std::hash<tandri::EventMirrorKeyPolicy::OccurrenceID> {
    std::size_t operator()(const tandri::EventMirrorKeyPolicy::OccurrenceID& occurrence) const;
};

namespace tandri::EventMirrorKeyPolicy {

using SeriesPositions = std::unordered_map<SeriesID, std::vector<std::size_t>>;

// The given positions grouped by the series of the event at each, each group ascending.
SeriesPositions indicesBySeries(const std::vector<std::size_t>& positions,
                                const CalendarSourceEvents& events);
// Every position of the events grouped by series.
SeriesPositions indicesBySeries(const CalendarSourceEvents& events);

} // namespace tandri::EventMirrorKeyPolicy
