#include "Tandri/Calendar/OwnRecordAdoptionPolicy.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Calendar/OccurrenceKeyTexts.h"

#include <algorithm>

namespace tandri::OwnRecordAdoptionPolicy {
namespace {

constexpr std::string_view macPrefix = "mac:";

// The decision for one event.
struct Proposal {
    enum class Kind { adopt, keep, hold };
    Kind kind = Kind::keep;
    std::string name;
    bool fromCloud = false;

    static Proposal adopt(std::string name, bool fromCloud) {
        return {Kind::adopt, std::move(name), fromCloud};
    }
    static Proposal keep() { return {Kind::keep, {}, false}; }
    static Proposal hold() { return {Kind::hold, {}, false}; }
};

const std::string* smallest(const std::vector<const std::string*>& names) {
    const auto found =
        std::min_element(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
            return platform::text::compareCanonical(*a, *b) < 0;
        });
    return found == names.end() ? nullptr : *found;
}

} // namespace

std::optional<std::string> preferredRecordName(const std::vector<std::string>& names,
                                               const std::unordered_set<std::string>& avoidedNames) {
    std::vector<const std::string*> firstRate;
    std::vector<const std::string*> secondRate;
    for (const std::string& name : names)
        (name.starts_with(macPrefix) || avoidedNames.contains(name) ? secondRate : firstRate)
            .push_back(&name);
    const std::string* preferred = firstRate.empty() ? smallest(secondRate) : smallest(firstRate);
    return preferred ? std::optional<std::string>(*preferred) : std::nullopt;
}

Resolution resolveRecordNames(const Inputs& inputs) {
    const CalendarSourceEvents& events = *inputs.events;
    std::vector<std::shared_ptr<EventMirror>> withStableKeys;
    std::unordered_set<std::string> cloudKeys;
    std::unordered_set<std::string> avoidedNames;
    for (const auto& mirror : inputs.cloudMirrors) {
        if (mirror->stableKey && !mirror->stableKey->empty())
            withStableKeys.push_back(mirror);
        cloudKeys.insert(mirror->mirrorKey);
        // Calendar identifiers differ between devices, so a record from one of this
        // Mac's calendars is its own; a name another device gave comes first.
        if (inputs.onMac && inputs.deviceCalendars.contains(mirror->sourceCalendarID))
            avoidedNames.insert(mirror->mirrorKey);
    }
    const auto cloudGroups = mirrorsByStableKey(withStableKeys);
    // No event has a candidate, and a phone that can rely on stable keys then
    // keeps every key: the usual run asks for no event's key.
    if (cloudGroups.empty() && inputs.stableKeysReliable && !inputs.onMac)
        return {inputs.inheritedKeys, {}, {}};

    // One text per event, its occurrence key; the other keys point into those
    // texts and into the maps given, which no step here changes.
    const OccurrenceKeyTexts occurrenceKeys(events);
    std::vector<const std::string*> keys;
    keys.reserve(events.size());
    for (std::size_t i = 0; i < occurrenceKeys.size(); ++i)
        keys.push_back(&EventMirrorKeyPolicy::mappedKey(occurrenceKeys[i], inputs.inheritedKeys));
    const std::vector<std::shared_ptr<EventMirror>> noCandidates;
    // Only an event whose stable key no other event of the batch has may take a
    // cloud record of that key; the cloud names few keys, so only those are counted.
    std::vector<const std::vector<std::shared_ptr<EventMirror>>*> candidatesOf(events.size(), &noCandidates);
    if (!cloudGroups.empty()) {
        std::vector<const std::string*> groupedKeys(events.size(), nullptr);
        std::unordered_map<std::string_view, std::size_t> groupedKeyCounts;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto stableKey = inputs.stableKeys->find(occurrenceKeys[i]);
            if (stableKey == inputs.stableKeys->end() || !cloudGroups.contains(stableKey->second))
                continue;
            groupedKeys[i] = &stableKey->second;
            ++groupedKeyCounts[stableKey->second];
        }
        for (std::size_t i = 0; i < events.size(); ++i)
            if (groupedKeys[i] && groupedKeyCounts[*groupedKeys[i]] == 1)
                candidatesOf[i] = &cloudGroups.find(*groupedKeys[i])->second;
    }

    std::vector<Proposal> proposals;
    proposals.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& key = *keys[i];
        const std::vector<std::shared_ptr<EventMirror>>& candidates = *candidatesOf[i];
        // Without candidates a phone that can rely on stable keys keeps every key, tombstone or not.
        if (candidates.empty() && inputs.stableKeysReliable && !inputs.onMac) {
            proposals.push_back(Proposal::keep());
            continue;
        }
        std::vector<std::string> liveNames;
        for (const auto& candidate : candidates)
            if (!candidate->deletedAt)
                liveNames.push_back(candidate->mirrorKey);
        const std::optional<std::string> preferred = preferredRecordName(liveNames, avoidedNames);

        const auto propose = [&]() -> Proposal {
            if (inputs.uploadedTombstoneKeys->contains(key)) {
                if (!inputs.cloudListFetched)
                    return Proposal::keep();
                if (cloudKeys.contains(key))
                    return preferred && *preferred != key ? Proposal::adopt(*preferred, false)
                                                          : Proposal::keep();
            }
            if (preferred)
                return *preferred == key ? Proposal::keep() : Proposal::adopt(*preferred, true);
            const bool carriesKey =
                std::any_of(candidates.begin(), candidates.end(),
                            [&](const auto& candidate) { return candidate->mirrorKey == key; });
            const bool uploadedLive =
                inputs.uploadedKeys->contains(key) && !inputs.uploadedTombstoneKeys->contains(key);
            if (uploadedLive && carriesKey)
                return Proposal::keep();
            if (inputs.stableKeysReliable && candidates.empty()) {
                if (!inputs.onMac || key.starts_with(macPrefix))
                    return Proposal::keep();
                return Proposal::adopt(std::string(macPrefix) + key, false);
            }
            return Proposal::hold();
        };
        proposals.push_back(propose());
    }

    // How many events would write under each adopted name: those adopting it
    // and those keeping it as their own key.
    std::unordered_map<std::string_view, std::size_t> nameCounts;
    for (const Proposal& proposal : proposals)
        if (proposal.kind == Proposal::Kind::adopt)
            ++nameCounts[proposal.name];
    if (!nameCounts.empty())
        for (std::size_t i = 0; i < events.size(); ++i)
            if (proposals[i].kind == Proposal::Kind::keep)
                if (const auto count = nameCounts.find(*keys[i]); count != nameCounts.end())
                    ++count->second;

    Resolution resolution{inputs.inheritedKeys, {}, {}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Proposal& proposal = proposals[i];
        const std::string& key = *keys[i];
        if (proposal.kind == Proposal::Kind::hold) {
            resolution.heldKeys.insert(key);
        } else if (proposal.kind == Proposal::Kind::adopt) {
            if (nameCounts.at(proposal.name) == 1) {
                resolution.keyMap[occurrenceKeys[i]] = proposal.name;
                if (proposal.fromCloud)
                    resolution.adoptedNames.insert(proposal.name);
            } else if (!inputs.uploadedTombstoneKeys->contains(key) && !inputs.stableKeysReliable) {
                // Two events would write one record; wait for a run that tells them apart.
                resolution.heldKeys.insert(key);
            }
        }
    }
    return resolution;
}

} // namespace tandri::OwnRecordAdoptionPolicy
