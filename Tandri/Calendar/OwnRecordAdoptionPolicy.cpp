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

    // One text per event, its occurrence key; the other keys point into those
    // texts and into the maps given, which no step here changes.
    const OccurrenceKeyTexts occurrenceKeys(events);
    static const std::string noStableKey;
    std::vector<const std::string*> keys;
    std::vector<const std::string*> stableKeys;
    keys.reserve(events.size());
    stableKeys.reserve(events.size());
    std::unordered_map<std::string_view, std::size_t> stableKeyCounts;
    for (std::size_t i = 0; i < occurrenceKeys.size(); ++i) {
        const std::string& occurrenceKey = occurrenceKeys[i];
        keys.push_back(&EventMirrorKeyPolicy::mappedKey(occurrenceKey, inputs.inheritedKeys));
        const auto stableKey = inputs.stableKeys.find(occurrenceKey);
        stableKeys.push_back(stableKey == inputs.stableKeys.end() ? &noStableKey : &stableKey->second);
        if (!stableKeys.back()->empty())
            ++stableKeyCounts[*stableKeys.back()];
    }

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
    const std::vector<std::shared_ptr<EventMirror>> noCandidates;

    // Reserved whole, so the names the counts view stay put.
    std::vector<Proposal> proposals;
    proposals.reserve(events.size());
    std::unordered_map<std::string_view, std::size_t> nameCounts;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& key = *keys[i];
        const std::string& stableKey = *stableKeys[i];
        const std::vector<std::shared_ptr<EventMirror>>* candidates = &noCandidates;
        if (!stableKey.empty() && stableKeyCounts[stableKey] == 1)
            if (const auto group = cloudGroups.find(stableKey); group != cloudGroups.end())
                candidates = &group->second;
        std::vector<std::string> liveNames;
        for (const auto& candidate : *candidates)
            if (!candidate->deletedAt)
                liveNames.push_back(candidate->mirrorKey);
        const std::optional<std::string> preferred = preferredRecordName(liveNames, avoidedNames);

        const auto propose = [&]() -> Proposal {
            if (inputs.uploadedTombstoneKeys.contains(key)) {
                if (!inputs.cloudListFetched)
                    return Proposal::keep();
                if (cloudKeys.contains(key))
                    return preferred && *preferred != key ? Proposal::adopt(*preferred, false)
                                                          : Proposal::keep();
            }
            if (preferred)
                return *preferred == key ? Proposal::keep() : Proposal::adopt(*preferred, true);
            const bool carriesKey =
                std::any_of(candidates->begin(), candidates->end(),
                            [&](const auto& candidate) { return candidate->mirrorKey == key; });
            if (inputs.uploadedLiveKeys.contains(key) && carriesKey)
                return Proposal::keep();
            if (inputs.stableKeysReliable && candidates->empty()) {
                if (!inputs.onMac || key.starts_with(macPrefix))
                    return Proposal::keep();
                return Proposal::adopt(std::string(macPrefix) + key, false);
            }
            return Proposal::hold();
        };
        proposals.push_back(propose());
        const Proposal& proposal = proposals.back();
        if (proposal.kind == Proposal::Kind::keep)
            ++nameCounts[key];
        else if (proposal.kind == Proposal::Kind::adopt)
            ++nameCounts[proposal.name];
    }

    Resolution resolution{inputs.inheritedKeys, {}, {}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Proposal& proposal = proposals[i];
        const std::string& key = *keys[i];
        if (proposal.kind == Proposal::Kind::hold) {
            resolution.heldKeys.insert(key);
        } else if (proposal.kind == Proposal::Kind::adopt) {
            if (nameCounts[proposal.name] == 1) {
                resolution.keyMap[occurrenceKeys[i]] = proposal.name;
                if (proposal.fromCloud)
                    resolution.adoptedNames.insert(proposal.name);
            } else if (!inputs.uploadedTombstoneKeys.contains(key) && !inputs.stableKeysReliable) {
                // Two events would write one record; wait for a run that tells them apart.
                resolution.heldKeys.insert(key);
            }
        }
    }
    return resolution;
}

} // namespace tandri::OwnRecordAdoptionPolicy
