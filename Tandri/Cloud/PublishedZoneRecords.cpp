/*
 * Builds a zone's lists by type, either from all its records or from the preceding list plus
 * changes, and tells a reader what changed since an earlier generation. Lists are held by shared
 * pointer, so generations can have them in common. Neither builder fills the steps; stepsAfter,
 * called on the preceding list, makes those of its successor.
 */
#include "Tandri/Cloud/PublishedZoneRecords.h"

#include <algorithm>

namespace tandri {

std::shared_ptr<PublishedZoneRecords>
PublishedZoneRecords::listing(const std::map<std::string, SharedRecord>& recordsByName,
                              std::uint64_t generation) {
    auto next = std::make_shared<PublishedZoneRecords>();
    next->generation = generation;
    std::map<std::string, Records, std::less<>> listed;
    // The map runs ascending by name, so each type's records are collected in that order too.
    for (const auto& [name, record] : recordsByName)
        listed[record->recordType()].push_back(record);
    for (auto& [type, records] : listed)
        next->recordsByType.emplace(type, TypeRecordList::listed(std::move(records)));
    return next;
}

std::shared_ptr<PublishedZoneRecords>
PublishedZoneRecords::after(const PublishedZoneRecords& last, std::map<std::string, Changes> changesByType,
                            std::uint64_t generation) {
    auto next = std::make_shared<PublishedZoneRecords>();
    next->generation = generation;
    // Copies pointers, not records: a type without changes shares its list with the preceding
    // generation.
    next->recordsByType = last.recordsByType;
    for (auto& [type, changes] : changesByType) {
        auto& list = next->recordsByType[type];
        // For a type the preceding list lacked, the pointer handed over is null. The move empties
        // only this copy's pointer, and the preceding list keeps its own.
        list = TypeRecordList::after(std::move(list), std::move(changes));
    }
    return next;
}

PublishedZoneRecords::Records PublishedZoneRecords::ofType(std::string_view recordType) const {
    const auto list = recordsByType.find(recordType);
    return list == recordsByType.end() ? Records{} : list->second->records();
}

const PublishedZoneRecords::Records& PublishedZoneRecords::all() const {
    // Readers on several threads may make the first call together; one lists while the others
    // wait. The types' lists are ordered only within themselves, so the joined list needs a sort.
    std::call_once(allListed_, [&] {
        for (const auto& [type, list] : recordsByType)
            all_.insert(all_.end(), list->records().begin(), list->records().end());
        std::ranges::sort(all_, {}, [](const SharedRecord& record) -> const std::string& {
            return record->recordID().recordName;
        });
    });
    return all_;
}

std::optional<PublishedZoneRecords::Changes> PublishedZoneRecords::changesSince(std::uint64_t earlier) const {
    if (earlier == generation)
        return Changes{};
    // With steps from 4, 5 and 6 reaching generation 7, asking for 5 merges the last two, and
    // asking for 3 finds no start and gives none.
    const auto first = std::ranges::find_if(steps, [&](const auto& step) { return step->from == earlier; });
    if (first == steps.end())
        return std::nullopt;
    Changes changes;
    // Oldest first, so a later copy, or the null of a later delete, replaces an earlier one of the
    // same name.
    for (auto step = first; step != steps.end(); ++step)
        for (const auto& [name, record] : (*step)->changes)
            changes.insert_or_assign(name, record);
    return changes;
}

std::vector<std::shared_ptr<const PublishedZoneRecords::Step>>
PublishedZoneRecords::stepsAfter(Changes changes) const {
    // Leaves room for the new step: of 8 steps the latest 7 stay and the total is 8 again, while 3
    // steps become 4.
    const std::size_t kept = std::min(steps.size(), keptSteps - 1);
    std::vector<std::shared_ptr<const Step>> after(steps.end() - static_cast<std::ptrdiff_t>(kept),
                                                   steps.end());
    after.push_back(std::make_shared<const Step>(Step{generation, std::move(changes)}));
    return after;
}

} // namespace tandri
