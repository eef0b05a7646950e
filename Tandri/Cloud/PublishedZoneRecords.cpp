#include "Tandri/Cloud/PublishedZoneRecords.h"

#include <algorithm>

namespace tandri {

PublishedZoneRecords::Records PublishedZoneRecords::ofType(const std::string& recordType) const {
    Records ofType;
    for (const auto& record : records)
        if (record->recordType() == recordType)
            ofType.push_back(record);
    return ofType;
}

std::optional<PublishedZoneRecords::Changes> PublishedZoneRecords::changesSince(std::uint64_t earlier) const {
    if (earlier == generation)
        return Changes{};
    const auto first = std::ranges::find_if(steps, [&](const auto& step) { return step->from == earlier; });
    if (first == steps.end())
        return std::nullopt;
    Changes changes;
    for (auto step = first; step != steps.end(); ++step)
        for (const auto& [name, record] : (*step)->changes)
            changes.insert_or_assign(name, record);
    return changes;
}

std::vector<std::shared_ptr<const PublishedZoneRecords::Step>>
PublishedZoneRecords::stepsAfter(Changes changes) const {
    const std::size_t kept = std::min(steps.size(), keptSteps - 1);
    std::vector<std::shared_ptr<const Step>> after(steps.end() - static_cast<std::ptrdiff_t>(kept),
                                                   steps.end());
    after.push_back(std::make_shared<const Step>(Step{generation, std::move(changes)}));
    return after;
}

} // namespace tandri
