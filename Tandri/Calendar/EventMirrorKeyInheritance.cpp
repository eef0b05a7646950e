/*
 * Carries stored keys over to events whose occurrence key has changed, so that their stored
 * records are found again. rescheduledKeys collects the live stored entries whose key no current
 * event has, then hands them on in three passes: the same occurrence under another key, a moved
 * start within a known series, and equal content in a new series. Later passes work on what the
 * earlier ones left, and ambiguous matches are passed over. The result maps the current occurrence
 * key to the stored one; an event that matches nothing has no entry.
 */
#include "Tandri/Calendar/EventMirrorKeyInheritance.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/OccurrenceKeyTexts.h"
#include "Tandri/Model/EventVisibility.h"

#include <algorithm>
#include <unordered_set>

namespace tandri::EventMirrorKeyPolicy {
namespace {

constexpr std::int64_t oneDay = 86400;

// A live mirror's key read back as an occurrence key of its source calendar.
std::optional<NameBookEntry> entryForMirror(const EventMirror& mirror) {
    const std::string& key = mirror.mirrorKey;
    const std::string prefix = mirror.sourceCalendarID + ":";
    if (!key.starts_with(prefix))
        return std::nullopt;
    // With calendar "cal", "cal:ev:500" is taken apart into "ev" and 500, while "cal:500" fails
    // because its last colon belongs to the prefix. The identifier may hold colons itself, as only
    // the last one is cut at.
    const std::size_t lastColon = key.rfind(':');
    if (!isInt64Text(std::string_view(key).substr(lastColon + 1)) || lastColon < prefix.size())
        return std::nullopt;
    std::string middle = key.substr(prefix.size(), lastColon - prefix.size());
    if (middle.empty())
        return std::nullopt;
    // The start comes from the mirror's stored date, not from the number in the key, as an
    // inherited key still carries the start from before the move.
    NameBookEntry entry{
        key,
        {{mirror.sourceCalendarID, std::move(middle)}, platform::epochSeconds(mirror.occurrenceStartDate)},
        {}};
    const std::optional<EventVisibility> visibility =
        fromRawValue<EventVisibility>(mirror.visibilityRawValue);
    // A mirror with a known visibility other than full details gets no content and so takes no
    // part in the match by content. The text is compared with contentText of current events, so
    // both have to join the same fields alike.
    if (!visibility || *visibility == EventVisibility::fullDetails) {
        entry.content = mirror.title + "|" + mirror.location.value_or("") + "|" + mirror.notes.value_or("") +
                        "|" + mirror.urlString.value_or("");
    }
    return entry;
}

// The value of the sorted, non-empty values nearest to the target; the earlier on a tie.
std::int64_t nearestValue(const std::vector<std::int64_t>& sorted, std::int64_t target) {
    // In 100 and 200, a target of 150 gives 100 and 160 gives 200.
    const auto later = std::lower_bound(sorted.begin(), sorted.end(), target);
    if (later == sorted.begin())
        return *later;
    if (later == sorted.end())
        return sorted.back();
    const auto earlier = std::prev(later);
    return *later - target < target - *earlier ? *later : *earlier;
}

std::vector<std::int64_t> epochsOf(const std::vector<std::size_t>& positions,
                                   const CalendarSourceEvents& events) {
    std::vector<std::int64_t> epochs;
    epochs.reserve(positions.size());
    for (const std::size_t position : positions)
        epochs.push_back(platform::epochSeconds(events[position].occurrenceStartDate));
    return epochs;
}

std::vector<std::int64_t> epochsOf(const std::vector<NameBookEntry>& entries) {
    std::vector<std::int64_t> epochs;
    epochs.reserve(entries.size());
    for (const NameBookEntry& entry : entries)
        epochs.push_back(entry.occurrence.epoch);
    return epochs;
}

std::int64_t toleranceFor(const std::vector<std::int64_t>& eventEpochs,
                          const std::vector<std::int64_t>& entryEpochs) {
    // The current events' own spacing comes first: for a weekly series it is 604800, so a start
    // has to lie less than a week from the old one. A day is used only when neither side has two
    // different starts.
    if (const std::optional<std::int64_t> spacing = smallestSpacing(eventEpochs))
        return *spacing;
    return smallestSpacing(entryEpochs).value_or(oneDay);
}

// A hash map's order is not fixed, so series are taken sorted to give the same result for the same
// input.
template <class Map> std::vector<typename Map::key_type> sortedSeries(const Map& groups) {
    std::vector<typename Map::key_type> series;
    series.reserve(groups.size());
    for (const auto& [key, ignored] : groups)
        series.push_back(key);
    std::sort(series.begin(), series.end());
    return series;
}

template <class Predicate> void removeEntriesIf(std::vector<NameBookEntry>& entries, Predicate predicate) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), predicate), entries.end());
}

// The name book's entries of the keys taken, in its order: entries cost
// their content text and sorting, so only the ones wanted are made. The
// filter is asked once about every live shadow's and live mirror's key.
template <class KeyFilter>
std::vector<NameBookEntry> bookEntries(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                                       const std::vector<std::shared_ptr<const EventMirror>>& mirrors,
                                       KeyFilter takesKey) {
    std::unordered_map<std::string, NameBookEntry> byKey;
    for (const auto& shadow : shadows) {
        // The filter is asked before the identifier is tested, because isVanished notes the stored
        // keys it sees: a live shadow without an identifier makes no entry but still marks its key
        // as stored.
        if (shadow->isTombstone || !takesKey(shadow->id) || shadow->localEventIdentifier.empty())
            continue;
        // Of several live shadows with one id the last one counts, while among the mirrors below
        // it is the first that yields an entry.
        byKey.insert_or_assign(
            shadow->id,
            NameBookEntry{shadow->id,
                          {{shadow->calendarIdentifier, shadow->localEventIdentifier},
                           platform::epochSeconds(shadow->occurrenceStartDate)},
                          contentFromFingerprint(shadow->fingerprint, shadow->localEventIdentifier,
                                                 shadow->calendarIdentifier)});
    }
    // A key taken is in the map when any shadow holds it, so the filter keeps mirrors' precedence.
    for (const auto& mirror : mirrors) {
        if (mirror->deletedAt || !takesKey(mirror->mirrorKey) || byKey.contains(mirror->mirrorKey))
            continue;
        if (std::optional<NameBookEntry> entry = entryForMirror(*mirror))
            byKey.emplace(mirror->mirrorKey, std::move(*entry));
    }
    std::vector<NameBookEntry> entries;
    entries.reserve(byKey.size());
    for (auto& [key, entry] : byKey)
        entries.push_back(std::move(entry));
    platform::text::stableSortByText(
        entries, [](const NameBookEntry& entry) -> const std::string& { return entry.key; });
    return entries;
}

// Every position of each of the given series, ascending, as indicesBySeries
// of all events has them.
SeriesPositions positionsOfSeries(const SeriesPositions& series, const CalendarSourceEvents& events) {
    // Views into the identifiers of the given series, which outlive this set. Testing the
    // identifier first spares making a SeriesID for unrelated events; the full id is still
    // compared, as the calendar counts too.
    std::unordered_set<std::string_view> eventIdentifiers;
    for (const auto& [id, positions] : series)
        eventIdentifiers.insert(id.eventIdentifier);
    SeriesPositions groups;
    for (std::size_t position = 0; position < events.size(); ++position) {
        if (!eventIdentifiers.contains(events[position].eventIdentifier))
            continue;
        SeriesID id = seriesID(events[position]);
        if (series.contains(id))
            groups[std::move(id)].push_back(position);
    }
    return groups;
}

} // namespace

std::vector<NameBookEntry> nameBook(const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                                    const std::vector<std::shared_ptr<const EventMirror>>& mirrors) {
    return bookEntries(shadows, mirrors, [](const std::string&) { return true; });
}

std::unordered_map<OccurrenceID, std::vector<NameBookEntry>>
entriesByOccurrence(const std::vector<NameBookEntry>& entries) {
    std::unordered_map<OccurrenceID, std::vector<NameBookEntry>> groups;
    for (const NameBookEntry& entry : entries)
        groups[entry.occurrence].push_back(entry);
    return groups;
}

std::unordered_map<std::int64_t, std::vector<NameBookEntry>>
entriesByEpoch(const std::vector<NameBookEntry>& entries) {
    std::unordered_map<std::int64_t, std::vector<NameBookEntry>> groups;
    for (const NameBookEntry& entry : entries)
        groups[entry.occurrence.epoch].push_back(entry);
    return groups;
}

std::unordered_map<std::string, std::vector<std::size_t>>
indicesByContent(const std::vector<std::size_t>& positions, const CalendarSourceEvents& events) {
    std::unordered_map<std::string, std::vector<std::size_t>> groups;
    for (const std::size_t position : positions)
        groups[contentText(events[position])].push_back(position);
    return groups;
}

// Equal starts are dropped first, or two events at one time would give a spacing of 0 and so a
// tolerance that nothing can meet. 0, 300 and 1000 give 300; fewer than two different starts give
// none.
std::optional<std::int64_t> smallestSpacing(const std::vector<std::int64_t>& epochs) {
    std::vector<std::int64_t> sorted = epochs;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::optional<std::int64_t> smallest;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const std::int64_t gap = sorted[i] - sorted[i - 1];
        if (!smallest || gap < *smallest)
            smallest = gap;
    }
    return smallest;
}

// Pairs an event and an entry only if each is the other's nearest, which also keeps an entry from
// being used twice. With events at 100 and 500, entries at 120 and 130 and a tolerance of 400, 100
// pairs with 120; 500 finds 130, whose nearest event is 100, and goes without.
std::vector<OccurrenceMatch> matchNearestOccurrences(const std::vector<std::size_t>& positions,
                                                     const CalendarSourceEvents& events,
                                                     const std::vector<NameBookEntry>& entries,
                                                     std::int64_t toleranceSeconds) {
    std::unordered_map<std::int64_t, std::size_t> eventByEpoch;
    std::vector<std::int64_t> eventEpochs;
    for (const std::size_t position : positions) {
        const std::int64_t epoch = platform::epochSeconds(events[position].occurrenceStartDate);
        // Of events that share a start only the first position can be matched.
        if (eventByEpoch.emplace(epoch, position).second)
            eventEpochs.push_back(epoch);
    }
    // Entries that share a start cannot be told apart here, so none of them is offered.
    const auto byEpoch = entriesByEpoch(entries);
    std::vector<std::int64_t> entryEpochs;
    for (const auto& [epoch, group] : byEpoch)
        if (group.size() == 1)
            entryEpochs.push_back(epoch);
    if (entryEpochs.empty())
        return {};
    std::sort(eventEpochs.begin(), eventEpochs.end());
    std::sort(entryEpochs.begin(), entryEpochs.end());

    std::vector<OccurrenceMatch> matches;
    for (const std::int64_t epoch : eventEpochs) {
        const std::int64_t nearestEntry = nearestValue(entryEpochs, epoch);
        if (nearestValue(eventEpochs, nearestEntry) != epoch)
            continue;
        // A distance of exactly the tolerance does not count, as one whole spacing away lies the
        // place of a neighbouring occurrence.
        const std::int64_t distance = nearestEntry > epoch ? nearestEntry - epoch : epoch - nearestEntry;
        if (distance < toleranceSeconds)
            matches.push_back({eventByEpoch.at(epoch), byEpoch.at(nearestEntry).front()});
    }
    return matches;
}

namespace {

// keysForRescheduledEvents; absent where the pass over new series would run without the whole book.
std::optional<OccurrenceKeyMap> rescheduledKeys(
    const CalendarSourceEvents& events, const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
    const std::vector<std::shared_ptr<const EventMirror>>& mirrors, bool matchRecurring, bool wholeBook) {
    // The views in firstPositions point into these texts, so keys has to outlive that map.
    const OccurrenceKeyTexts keys(events);
    // Each current key's first position, where a stored shadow or mirror holding the key is noted.
    std::unordered_map<std::string_view, std::size_t> firstPositions;
    firstPositions.reserve(keys.size());
    // Keys A, B, A give 0, 1, 0, so that events with one key share the mark at its first position.
    std::vector<std::size_t> firstOfKey;
    firstOfKey.reserve(keys.size());
    for (std::size_t position = 0; position < keys.size(); ++position)
        firstOfKey.push_back(firstPositions.emplace(keys[position], position).first->second);
    // One look-up a stored key: it is either noted at its position or vanished.
    std::vector<bool> storedAtFirstPosition(keys.size(), false);
    const auto isVanished = [&](const std::string& key) {
        const auto found = firstPositions.find(key);
        if (found == firstPositions.end())
            return true;
        storedAtFirstPosition[found->second] = true;
        return false;
    };
    // Besides collecting entries, this call fills storedAtFirstPosition, so it has to come before
    // the first pass, which reads it.
    std::vector<NameBookEntry> vanished = bookEntries(shadows, mirrors, isVanished);
    // Only vanished keys are ever handed on: the usual sync, where nothing
    // moved, ends here, as does the first, with nothing stored.
    if (vanished.empty())
        return OccurrenceKeyMap();
    // Of the current occurrences, only those at a vanished one's start can be one.
    std::unordered_set<std::int64_t> vanishedEpochs;
    for (const NameBookEntry& entry : vanished)
        vanishedEpochs.insert(entry.occurrence.epoch);
    std::unordered_set<OccurrenceID> currentOccurrences;
    for (const CalendarSourceEvent& event : events)
        if (vanishedEpochs.contains(platform::epochSeconds(event.occurrenceStartDate)))
            currentOccurrences.insert(occurrenceID(event));

    OccurrenceKeyMap result;
    std::unordered_set<std::string> claimed;
    // The map is keyed by the event's current key; claiming the stored key keeps later passes from
    // handing it on again.
    const auto inherit = [&](std::size_t position, const NameBookEntry& entry) {
        result[keys[position]] = entry.key;
        claimed.insert(entry.key);
    };

    // The same occurrence under another key.
    std::vector<std::size_t> unmatched;
    {
        // A shadow with key K100 and a stored start of 200 is such a case: the event's current key
        // K200 is not stored, but its occurrence is the shadow's, so K200 leads to K100 again.
        const auto vanishedByOccurrence = entriesByOccurrence(vanished);
        for (std::size_t position = 0; position < events.size(); ++position) {
            // An event whose current key is stored keeps it and needs no entry in the result.
            if (events[position].eventIdentifier.empty() || storedAtFirstPosition[firstOfKey[position]])
                continue;
            // Several entries for one occurrence are ambiguous: the event inherits none of them
            // and is not passed on as unmatched either.
            const auto group = vanishedByOccurrence.find(occurrenceID(events[position]));
            if (group == vanishedByOccurrence.end())
                unmatched.push_back(position);
            else if (group->second.size() == 1)
                inherit(position, group->second.front());
        }
    }
    // An entry whose occurrence is still in the calendar has not moved, even if it went unclaimed
    // as ambiguous above, so it must not be offered to a moved event.
    removeEntriesIf(vanished, [&](const NameBookEntry& entry) {
        return claimed.contains(entry.key) || currentOccurrences.contains(entry.occurrence);
    });

    // Moved occurrences of a known series.
    const SeriesPositions unmatchedBySeries = indicesBySeries(unmatched, events);
    // Recurrence and spacing are judged by every event of a series, the matched ones too; one
    // moved occurrence taken alone would give no spacing to measure.
    const SeriesPositions allBySeries = positionsOfSeries(unmatchedBySeries, events);
    std::vector<std::size_t> leftover;
    {
        const std::vector<NameBookEntry> noEntries;
        std::unordered_map<SeriesID, std::vector<NameBookEntry>> vanishedBySeries;
        for (const NameBookEntry& entry : vanished)
            vanishedBySeries[entry.occurrence.series].push_back(entry);
        for (const SeriesID& series : sortedSeries(unmatchedBySeries)) {
            const std::vector<std::size_t>& seriesUnmatched = unmatchedBySeries.at(series);
            const std::vector<std::size_t>& seriesAll = allBySeries.at(series);
            const auto found = vanishedBySeries.find(series);
            const std::vector<NameBookEntry>& seriesVanished =
                found == vanishedBySeries.end() ? noEntries : found->second;
            const bool recurring = seriesAll.size() > 1 || events[seriesAll.front()].isRecurring;
            // A single event may have moved to any date, so no tolerance applies. With several
            // vanished entries, or none, it inherits nothing and is not left for the content pass.
            if (!recurring) {
                if (seriesVanished.size() == 1)
                    inherit(seriesUnmatched.front(), seriesVanished.front());
                continue;
            }
            if (!matchRecurring)
                continue;
            const std::int64_t tolerance =
                toleranceFor(epochsOf(seriesAll, events), epochsOf(seriesVanished));
            // Starts rather than positions are noted, so a second event at a matched start is not
            // taken for a leftover.
            std::unordered_set<std::int64_t> matchedEpochs;
            for (const OccurrenceMatch& match :
                 matchNearestOccurrences(seriesUnmatched, events, seriesVanished, tolerance)) {
                inherit(match.eventPosition, match.entry);
                matchedEpochs.insert(platform::epochSeconds(events[match.eventPosition].occurrenceStartDate));
            }
            for (const std::size_t position : seriesUnmatched)
                if (!matchedEpochs.contains(platform::epochSeconds(events[position].occurrenceStartDate)))
                    leftover.push_back(position);
        }
    }
    if (!matchRecurring || leftover.empty())
        return result;
    // With only part of the stored entries a known series could look new, so the whole answer is
    // withheld, including the matches made so far.
    if (!wholeBook)
        return std::nullopt;

    // Occurrences that moved into a new series of the same calendar, told by their content.
    removeEntriesIf(vanished, [&](const NameBookEntry& entry) { return claimed.contains(entry.key); });
    // Takes in entries whose key is still current, not just the vanished ones: a series with any
    // stored entry is not new.
    std::unordered_set<SeriesID> knownSeries;
    for (const NameBookEntry& entry : nameBook(shadows, mirrors))
        knownSeries.insert(entry.occurrence.series);
    // Holds pointers into vanished, which must not change from here on.
    std::unordered_map<std::string, std::vector<const NameBookEntry*>> vanishedByContent;
    for (const NameBookEntry& entry : vanished)
        if (entry.content)
            vanishedByContent[*entry.content].push_back(&entry);
    const SeriesPositions leftoverBySeries = indicesBySeries(leftover, events);
    // Two new series can want the same entries; the one sorted first claims them.
    for (const SeriesID& series : sortedSeries(leftoverBySeries)) {
        if (knownSeries.contains(series))
            continue;
        const auto byContent = indicesByContent(leftoverBySeries.at(series), events);
        std::vector<std::string> contents;
        for (const auto& [content, ignored] : byContent)
            contents.push_back(content);
        platform::text::stableSortByText(
            contents, [](const std::string& content) -> const std::string& { return content; });
        for (const std::string& content : contents) {
            const auto found = vanishedByContent.find(content);
            if (found == vanishedByContent.end())
                continue;
            std::vector<NameBookEntry> candidates;
            for (const NameBookEntry* entry : found->second) {
                const SeriesID& entrySeries = entry->occurrence.series;
                if (!claimed.contains(entry->key) &&
                    entrySeries.calendarIdentifier == series.calendarIdentifier &&
                    entrySeries.eventIdentifier != series.eventIdentifier)
                    candidates.push_back(*entry);
            }
            // Candidates from two old series with equal content could belong to either, so none is
            // used.
            const bool oneSeries =
                !candidates.empty() &&
                std::all_of(candidates.begin(), candidates.end(), [&](const NameBookEntry& entry) {
                    return entry.occurrence.series == candidates.front().occurrence.series;
                });
            if (!oneSeries)
                continue;
            // With an old series at 1000 and 2000 and the new one at 1100 and 2100, the spacing is
            // 1000, each start is 100 off, and both keys are handed on.
            const std::int64_t tolerance =
                toleranceFor(epochsOf(allBySeries.at(series), events), epochsOf(candidates));
            for (const OccurrenceMatch& match :
                 matchNearestOccurrences(byContent.at(content), events, candidates, tolerance))
                inherit(match.eventPosition, match.entry);
        }
    }
    return result;
}

} // namespace

OccurrenceKeyMap keysForRescheduledEvents(const CalendarSourceEvents& events,
                                          const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                                          const std::vector<std::shared_ptr<const EventMirror>>& mirrors,
                                          bool matchRecurring) {
    // There is always a value here, as only a call without the whole book can return none.
    return *rescheduledKeys(events, shadows, mirrors, matchRecurring, true);
}

std::optional<OccurrenceKeyMap>
keysForRescheduledEventsOfPart(const CalendarSourceEvents& events,
                               const std::vector<std::shared_ptr<const LocalEventShadow>>& shadows,
                               const std::vector<std::shared_ptr<const EventMirror>>& mirrors) {
    // Recurring matching is on, so an unmatched occurrence of a recurring series makes the result
    // absent; a part in which nothing is left over still gets its map.
    return rescheduledKeys(events, shadows, mirrors, true, false);
}

} // namespace tandri::EventMirrorKeyPolicy
