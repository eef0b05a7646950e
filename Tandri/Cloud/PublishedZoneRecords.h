#pragma once

#include "Tandri/Cloud/TypeRecordList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandri {

// One list of a zone's records as the change feed published it, with what
// the last few downloads changed to reach it, so that a reader holding an
// earlier list can follow it by those changes alone. Never changes once
// published.
struct PublishedZoneRecords {
    using SharedRecord = TypeRecordList::SharedRecord;
    using Records = TypeRecordList::Records;
    // By name, each changed record's latest copy; null where a delete took the name out.
    using Changes = TypeRecordList::Changes;
    // What one download changed, from the list of the generation named.
    struct Step {
        std::uint64_t from;
        Changes changes;
    };
    static constexpr std::size_t keptSteps = 8;

    // Each type's list; a download that left a type alone keeps its list.
    using TypeLists = std::map<std::string, std::shared_ptr<const TypeRecordList>, std::less<>>;

    // The zone's records listed whole.
    static std::shared_ptr<PublishedZoneRecords>
    listing(const std::map<std::string, SharedRecord>& recordsByName, std::uint64_t generation);
    // The list after a download that changed the records given by type: a
    // record that changed type comes under its new type and leaves its old
    // one as a null change there.
    static std::shared_ptr<PublishedZoneRecords> after(const PublishedZoneRecords& last,
                                                       std::map<std::string, Changes> changesByType,
                                                       std::uint64_t generation);

    TypeLists recordsByType;
    std::uint64_t generation = 0;                   // names this list and no other of its feed
    std::vector<std::shared_ptr<const Step>> steps; // oldest first; the last one reached this list

    // The records of the type, ascending by name.
    Records ofType(std::string_view recordType) const;
    // Every record ascending by name, listed at the first call.
    const Records& all() const;
    // What changed since the list of the generation; none when it is not among the last few.
    std::optional<Changes> changesSince(std::uint64_t earlier) const;
    // The steps of a list that follows this one by the changes given.
    std::vector<std::shared_ptr<const Step>> stepsAfter(Changes changes) const;

private:
    mutable std::once_flag allListed_;
    mutable Records all_;
};

} // namespace tandri
