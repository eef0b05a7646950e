#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Moving an event, or an edit after which the calendar reports it under another
// event identifier, changes its occurrence key. These rules hand such an
// occurrence the stored key of the one that vanished, where that is unambiguous,
// so the partner does not see a deletion and a new event.
namespace tandri::EventMirrorKeyPolicy {

// One stored key and what is known of the occurrence it was made for.
struct NameBookEntry {
    std::string key;
    OccurrenceID occurrence;
    std::optional<std::string> content;

    bool operator==(const NameBookEntry&) const = default;
};

struct OccurrenceMatch {
    std::size_t eventPosition = 0;
    NameBookEntry entry;

    bool operator==(const OccurrenceMatch&) const = default;
};

// The keys of live shadows and live mirrors with their occurrences, sorted by key.
std::vector<NameBookEntry> nameBook(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                                    const std::vector<std::shared_ptr<const EventMirror>>& mirrors);

std::unordered_map<OccurrenceID, std::vector<NameBookEntry>>
entriesByOccurrence(const std::vector<NameBookEntry>& entries);
std::unordered_map<std::int64_t, std::vector<NameBookEntry>>
entriesByEpoch(const std::vector<NameBookEntry>& entries);
// The given positions grouped by the content text of the event at each.
std::unordered_map<std::string, std::vector<std::size_t>>
indicesByContent(const std::vector<std::size_t>& positions, const CalendarSourceEvents& events);
// The smallest gap between neighbouring distinct epochs; absent for fewer than two.
std::optional<std::int64_t> smallestSpacing(const std::vector<std::int64_t>& epochs);
// Pairs each event (of the given positions) with the entry nearest to its
// occurrence start, when each is the other's nearest and they lie less than the
// tolerance apart. Only the first event of an epoch, and only epochs with a
// single entry, take part. Pairs come in ascending order of the event's epoch.
std::vector<OccurrenceMatch> matchNearestOccurrences(const std::vector<std::size_t>& positions,
                                                     const CalendarSourceEvents& events,
                                                     const std::vector<NameBookEntry>& entries,
                                                     std::int64_t toleranceSeconds);

// From the occurrence key of each current occurrence that is not stored yet to
// the vanished stored key it inherits. matchRecurring adds the passes that match
// occurrences of recurring events by nearest start and by content.
OccurrenceKeyMap keysForRescheduledEvents(const CalendarSourceEvents& events,
                                          const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                                          const std::vector<std::shared_ptr<const EventMirror>>& mirrors,
                                          bool matchRecurring);
// The same, matching recurring events, over a part of the batch and of the
// stored shadows and mirrors: every event of each series with an event whose
// key none of them holds, every event of a vanished key's occurrence, and
// the stored ones of all their keys and of every vanished key. Absent where
// the pass over new series would run, which reads every stored key.
std::optional<OccurrenceKeyMap>
keysForRescheduledEventsOfPart(const CalendarSourceEvents& events,
                               const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                               const std::vector<std::shared_ptr<const EventMirror>>& mirrors);

} // namespace tandri::EventMirrorKeyPolicy
