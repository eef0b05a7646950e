#include "Tandri/Cloud/SharedZoneIDForOwner.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>

namespace tandri {

std::optional<platform::cloudkit::ZoneID>
sharedZoneIDForOwner(const std::string& ownerMemberID,
                     const std::vector<platform::cloudkit::ZoneID>& zoneIDs) {
    const std::string owner = platform::text::trimmed(ownerMemberID);
    if (owner.empty())
        return std::nullopt;
    const auto found = std::ranges::find(zoneIDs, owner, &platform::cloudkit::ZoneID::ownerName);
    if (found != zoneIDs.end())
        return *found;
    // The placeholder stands for the partner while no partner ID is stored:
    // the only accepted zone is then theirs. A real member ID never takes
    // another person's zone.
    if (owner == partnerPlaceholderMemberID && zoneIDs.size() == 1)
        return zoneIDs.front();
    return std::nullopt;
}

} // namespace tandri
