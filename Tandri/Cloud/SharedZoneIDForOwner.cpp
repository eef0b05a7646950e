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
    if (found == zoneIDs.end())
        return std::nullopt;
    return *found;
}

} // namespace tandri
