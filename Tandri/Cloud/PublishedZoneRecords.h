#pragma once

#include "Platform/CloudKit/Record.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// One list of a zone's records as the change feed published it, with what
// the last few downloads changed to reach it, so that a reader holding an
// earlier list can follow it by those changes alone. Never changes once
// published.
struct PublishedZoneRecords {
    using SharedRecord = std::shared_ptr<const platform::cloudkit::Record>;
    using Records = std::vector<SharedRecord>;
    // By name, each changed record's latest copy; null where a delete took the name out.
    using Changes = std::map<std::string, SharedRecord>;
    // What one download changed, from the list of the generation named.
    struct Step {
        std::uint64_t from;
        Changes changes;
    };
    static constexpr std::size_t keptSteps = 8;

    Records records;                                // ascending by name
    std::uint64_t generation = 0;                   // names this list and no other of its feed
    std::vector<std::shared_ptr<const Step>> steps; // oldest first; the last one reached this list

    // The records of the type, in the list's order.
    Records ofType(const std::string& recordType) const;
    // What changed since the list of the generation; none when it is not among the last few.
    std::optional<Changes> changesSince(std::uint64_t earlier) const;
    // The steps of a list that follows this one by the changes given.
    std::vector<std::shared_ptr<const Step>> stepsAfter(Changes changes) const;
};

} // namespace tandri
