#pragma once

#include "Platform/CloudKit/ZoneID.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

inline constexpr const char* partnerPlaceholderMemberID = "partner";

// The first accepted zone whose owner name is the trimmed owner ID. A zone
// of anyone else is never taken for a member's, even when it is the only
// one; only the placeholder "partner" takes the only accepted zone.
std::optional<platform::cloudkit::ZoneID>
sharedZoneIDForOwner(const std::string& ownerMemberID,
                     const std::vector<platform::cloudkit::ZoneID>& zoneIDs);

} // namespace tandri
