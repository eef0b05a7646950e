#pragma once

#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The user's devices read the same events under different identifiers; the
// stable key is what they share. Once per sync this decides under which name
// this device writes each event's mirror: its own key, the name of the record
// another device already wrote (so the devices write one record between them),
// or, on a Mac, a "mac:" name of its own. An event can also be held back for a run.
namespace tandri::OwnRecordAdoptionPolicy {

struct Resolution {
    // The inherited keys with an entry for every adoption that stands.
    OccurrenceKeyMap keyMap;
    std::unordered_set<std::string> heldKeys;
    // Names taken over from cloud records.
    std::unordered_set<std::string> adoptedNames;

    bool operator==(const Resolution&) const = default;
};

struct Inputs {
    // The caller's events, which outlive the resolution.
    const CalendarSourceEvents* events = nullptr;
    std::shared_ptr<const OccurrenceKeyMap> stableKeys = std::make_shared<const OccurrenceKeyMap>();
    OccurrenceKeyMap inheritedKeys;
    // Uploaded shadows' keys; a tombstone key no live uploaded shadow holds.
    std::shared_ptr<const std::unordered_set<std::string>> uploadedTombstoneKeys =
        std::make_shared<const std::unordered_set<std::string>>();
    std::shared_ptr<const std::unordered_set<std::string>> uploadedKeys =
        std::make_shared<const std::unordered_set<std::string>>();
    std::vector<std::shared_ptr<EventMirror>> cloudMirrors;
    bool cloudListFetched = false;
    bool stableKeysReliable = false;
    bool onMac = false;
    // With full access every calendar of this device, else the selected ones.
    std::set<std::string> deviceCalendars;
};

Resolution resolveRecordNames(const Inputs& inputs);

// The smallest name in text order that neither begins with "mac:" nor is
// avoided; failing that the smallest of the others.
std::optional<std::string> preferredRecordName(const std::vector<std::string>& names,
                                               const std::unordered_set<std::string>& avoidedNames);

} // namespace tandri::OwnRecordAdoptionPolicy
